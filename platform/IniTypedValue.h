#pragma once

#include <QByteArray>
#include <QMetaType>

namespace sorv::platform {

// A setting Qt stored under a type of its own ("@ByteArray(...)", "@Rect(1 2 3 4)", "@Variant(...)"). Sorv
// reads no such type, so it keeps the value as the text it was stored as and writes that text back unchanged,
// under whatever key it is moved to.
struct IniTypedValue {
    QByteArray text; // what followed "key=" in the file, quotes and escapes included
    bool operator==(const IniTypedValue&) const = default;
};

} // namespace sorv::platform

Q_DECLARE_METATYPE(sorv::platform::IniTypedValue)
