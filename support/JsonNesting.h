#pragma once

#include <string_view>

namespace sorv {

// Whether JSON text opens no more than `limit` arrays and objects inside one another (strings and
// their escapes skipped). Looked at before a document is parsed: a parsed document is copied, dumped
// and freed one call per level, so text nested hundreds of thousands deep would overflow the stack.
// Text that is no JSON at all passes; the parser refuses it then.
bool jsonNestsWithin(std::string_view text, int limit);

} // namespace sorv
