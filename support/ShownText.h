#pragma once

#include <string>
#include <string_view>

namespace sorv {

// Text from outside (a process's name, a desktop entry's) made safe to draw and to hand to assistive
// tools: a control character would reach a terminal that reads the accessibility tree and run there, and a
// bidirectional override would draw "gnp.exe" as "exe.png".
namespace shownText {

// `text` with every C0 control and DEL as its symbol from the Control Pictures block ("␊" for a line feed,
// "␛" for escape), and every C1 control and bidirectional embedding, override and isolate as U+FFFD; each
// byte of an invalid UTF-8 sequence becomes U+FFFD too, so that none goes unseen. Everything else stays as it
// was, byte for byte.
std::string safe(std::string_view text);

} // namespace shownText

} // namespace sorv
