#pragma once

#include <string>
#include <string_view>

namespace sorv {

// Text compared without regard to case or accents: "Élan" and "elan" fold to the same text.
namespace textfold {

// The folded form of UTF-8 text, itself UTF-8.
std::string folded(std::string_view text);

// Whether `text` contains `foldedNeedle` (already folded) once folded itself. An empty needle is
// contained in everything.
bool containsFolded(std::string_view text, std::string_view foldedNeedle);

} // namespace textfold

} // namespace sorv
