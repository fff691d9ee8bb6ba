#include "support/ShownText.h"

#include <QString>

#include <algorithm>

namespace sorv::shownText {

namespace {

constexpr char16_t controlPictures = u'\u2400'; // U+2400 + n pictures the C0 control n
constexpr char16_t deletePicture = u'\u2421';

bool isHidden(char16_t c) {
    return (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Printable ASCII, the usual process name, needs no decoding.
bool isPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

} // namespace

std::string safe(std::string_view text) {
    if (isPlainAscii(text)) {
        return std::string(text);
    }
    // Decoding replaces each invalid sequence with U+FFFD. Every character replaced below lies in the Basic
    // Multilingual Plane, so surrogate pairs pass as they are.
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (QChar& c : shown) {
        const char16_t code = c.unicode();
        if (code < 0x20) {
            c = QChar(static_cast<char16_t>(controlPictures + code));
        } else if (code == 0x7F) {
            c = QChar(deletePicture);
        } else if (isHidden(code)) {
            c = QChar(QChar::ReplacementCharacter);
        }
    }
    return shown.toStdString();
}

} // namespace sorv::shownText
