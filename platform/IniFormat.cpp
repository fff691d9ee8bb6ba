#include "platform/IniFormat.h"

#include "platform/IniTypedValue.h"
#include "support/FileWriter.h"

#include <QDataStream>
#include <QDateTime>
#include <QFileDevice>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace sorv::platform::iniFormat {

namespace {

// ---- reading ----

bool isLineSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isHexDigit(char16_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

int octalValue(char c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

struct Line {
    QByteArrayView text;
    qsizetype equals = -1; // the first '=' outside quotes, within text
};

// The text's lines as Qt's reader takes them: a line goes on past a line break inside quotes or after a
// backslash, and ends at a ';' outside quotes, which starts a comment.
class Lines {
public:
    explicit Lines(QByteArrayView data) : data_(data) {}

    std::optional<Line> next() {
        const qsizetype size = data_.size();
        qsizetype start = at_;
        while (start < size && isLineSpace(data_[start])) {
            ++start;
        }
        qsizetype equals = -1;
        bool inQuotes = false;
        qsizetype i = start;
        while (i < size) {
            const char c = data_[i++];
            if (c == '=') {
                if (!inQuotes && equals < 0) {
                    equals = i - 1 - start;
                }
            } else if (c == '\n' || c == '\r') {
                if (!inQuotes) {
                    --i;
                    break;
                }
            } else if (c == '\\') {
                if (i < size) {
                    const char escaped = data_[i++];
                    // \n, \r, \r\n and \n\r all end a line.
                    if (i < size &&
                        ((escaped == '\n' && data_[i] == '\r') || (escaped == '\r' && data_[i] == '\n'))) {
                        ++i;
                    }
                }
            } else if (c == '"') {
                inQuotes = !inQuotes;
            } else if (c == ';') {
                if (i == start + 1) {
                    while (i < size && data_[i] != '\n' && data_[i] != '\r') {
                        ++i;
                    }
                    while (i < size && isLineSpace(data_[i])) {
                        ++i;
                    }
                    start = i;
                } else if (!inQuotes) {
                    --i;
                    break;
                }
            }
        }
        at_ = i;
        if (i <= start) {
            return std::nullopt;
        }
        return Line{data_.sliced(start, i - start), equals};
    }

private:
    QByteArrayView data_;
    qsizetype at_ = 0;
};

// A key or section name: "%XX" and "%UXXXX" stand for a character, a backslash for a slash.
QString unescapedKey(QByteArrayView escaped) {
    const QString text = QString::fromUtf8(escaped);
    QString key;
    key.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\\') {
            key += u'/';
            ++i;
            continue;
        }
        if (c != u'%' || i == text.size() - 1) {
            key += c;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        qsizetype digits = 2;
        if (text[first] == u'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const ushort code =
            first + digits <= text.size() ? QStringView(text).sliced(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            key += u'%';
            ++i;
            continue;
        }
        key += QChar(code);
        i = first + digits;
    }
    return key;
}

// As QSettings names every key it is asked for: no empty piece between slashes, none at either end.
QString normalizedKey(const QString& key) {
    return key.split(u'/', Qt::SkipEmptyParts).join(u'/');
}

void chopSpaces(QString& text, qsizetype keep) {
    while (text.size() > keep && (text.back() == u' ' || text.back() == u'\t')) {
        text.chop(1);
    }
}

// A value's text without its quotes and escapes; a comma outside quotes makes it a list, whose items are
// put in `items`. Spaces around an item are dropped unless quoted. Answers whether the value is a list.
bool unescapedValue(QByteArrayView text, QString& current, QStringList& items) {
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    const qsizetype size = text.size();
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    qsizetype i = 0;
    const auto skipSpaces = [&] {
        while (i < size && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
    };
    skipSpaces();
    // What lies before this point came from an escape or quotes and keeps its spaces.
    qsizetype keep = 0;
    // An escape that runs to the end of the text also ends the value, without dropping its trailing spaces.
    bool cutShort = false;
    while (i < size && !cutShort) {
        const char c = text[i];
        if (c == '\\') {
            if (++i >= size) {
                cutShort = true;
                break;
            }
            const char escaped = text[i++];
            static constexpr std::pair<char, char16_t> simple[] = {
                {'a', u'\a'}, {'b', u'\b'}, {'f', u'\f'}, {'n', u'\n'},  {'r', u'\r'},  {'t', u'\t'},
                {'v', u'\v'}, {'"', u'"'},  {'?', u'?'},  {'\'', u'\''}, {'\\', u'\\'},
            };
            bool done = false;
            for (const auto& [code, character] : simple) {
                if (escaped == code) {
                    current += QChar(character);
                    done = true;
                    break;
                }
            }
            if (!done && escaped == 'x') {
                if (i >= size) {
                    cutShort = true;
                    break;
                }
                if (isHexDigit(static_cast<unsigned char>(text[i]))) {
                    char16_t code = 0;
                    while (i < size && hexValue(text[i]) >= 0) {
                        code = static_cast<char16_t>((code << 4) + hexValue(text[i++]));
                    }
                    current += QChar(code);
                    cutShort = i >= size;
                }
            } else if (!done && octalValue(escaped) >= 0) {
                auto code = static_cast<char16_t>(octalValue(escaped));
                while (i < size && octalValue(text[i]) >= 0) {
                    code = static_cast<char16_t>((code << 3) + octalValue(text[i++]));
                }
                current += QChar(code);
                cutShort = i >= size;
            } else if (!done && (escaped == '\n' || escaped == '\r')) {
                // A line that goes on: \n, \r, \r\n and \n\r.
                if (i < size && (text[i] == '\n' || text[i] == '\r') && text[i] != escaped) {
                    ++i;
                }
            }
            // Any other escaped character is dropped.
            keep = current.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipSpaces();
                keep = current.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!quoted) {
                chopSpaces(current, keep);
            }
            isList = true;
            items.append(current);
            current.clear();
            quoted = false;
            ++i;
            skipSpaces();
            keep = 0;
        } else {
            qsizetype end = i + 1;
            while (end < size && text[end] != '\\' && text[end] != '"' && text[end] != ',') {
                ++end;
            }
            current += fromUtf8(text.sliced(i, end - i));
            i = end;
        }
    }
    if (!cutShort && !quoted) {
        chopSpaces(current, keep);
    }
    if (isList) {
        items.append(current);
    }
    return isList;
}

// "@Name(" at the start: a type Qt marks a value with.
bool startsWithTypeName(const QString& text) {
    qsizetype i = 1;
    while (i < text.size() && text[i].isLetter() && text[i].unicode() < 0x80) {
        ++i;
    }
    return i > 1 && i < text.size() && text[i] == u'(';
}

enum class Kind { String, Invalid, Typed };

// What Qt makes of one unescaped value: "@@" stands for a leading '@', "@String(...)" for a string holding
// NUL, "@Invalid()" for no value; any other "@Name(...)" is a value of Qt's types.
Kind kindOf(const QString& text, QString& string) {
    if (text.startsWith(u'@') && text.endsWith(u')')) {
        if (text.startsWith(u"@String(")) {
            string = text.sliced(8).chopped(1);
            return Kind::String;
        }
        if (text == u"@Invalid()") {
            return Kind::Invalid;
        }
        if (startsWithTypeName(text)) {
            return Kind::Typed;
        }
    }
    string = text.startsWith(u"@@") ? text.sliced(1) : text;
    return Kind::String;
}

// The stored text of a typed value, closed so that it reads the same with other lines after it: only at the
// end of a file can it end inside quotes, on a lone backslash or on escaped line breaks, which mean nothing
// there but would take in the line written after them.
QByteArray typedText(QByteArrayView value) {
    while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t')) {
        value = value.sliced(1);
    }
    bool inQuotes = false;
    bool inQuotesAtEnd = false;
    qsizetype end = 0; // past the last character that means something
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') {
            if (i + 1 == value.size() || value[i + 1] == '\n' || value[i + 1] == '\r') {
                ++i;
                continue;
            }
            ++i;
        } else if (value[i] == '"') {
            inQuotes = !inQuotes;
        }
        end = i + 1;
        inQuotesAtEnd = inQuotes;
    }
    QByteArray text = value.first(end).toByteArray();
    if (inQuotesAtEnd) {
        text += '"';
    }
    return text;
}

QVariant parsedValue(QByteArrayView value) {
    QString single;
    QStringList items;
    if (!unescapedValue(value, single, items)) {
        QString string;
        switch (kindOf(single, string)) {
        case Kind::String:
            return string;
        case Kind::Invalid:
            return QVariant();
        case Kind::Typed:
            break;
        }
        return QVariant::fromValue(IniTypedValue{typedText(value)});
    }
    QStringList strings;
    strings.reserve(items.size());
    for (const QString& item : items) {
        QString string;
        if (kindOf(item, string) != Kind::String) {
            return QVariant::fromValue(IniTypedValue{typedText(value)});
        }
        strings.append(string);
    }
    return strings;
}

// ---- writing ----

void appendEscapedKey(QByteArray& out, const QString& key) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const QChar c : key) {
        const char16_t code = c.unicode();
        if (code == u'/') {
            out += '\\';
        } else if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
                   (code >= '0' && code <= '9') || code == '_' || code == '-' || code == '.') {
            out += static_cast<char>(code);
        } else if (code <= 0xFF) {
            out += '%';
            out += hex[code >> 4];
            out += hex[code & 0xF];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += hex[(code >> shift) & 0xF];
            }
        }
    }
}

QString dataStreamText(const QVariant& value) {
    const bool isDateTime = value.metaType().id() == QMetaType::QDateTime;
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(isDateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
        stream << value;
    }
    return (isDateTime ? QLatin1StringView("@DateTime(") : QLatin1StringView("@Variant(")) +
           QLatin1StringView(bytes) + u')';
}

// One value as Qt's writer puts it in words before escaping.
QString valueText(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        return QLatin1StringView("@ByteArray(") + QLatin1StringView(value.toByteArray()) + u')';
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString text = value.toString();
        if (text.contains(QChar::Null)) {
            return QLatin1StringView("@String(") + text + u')';
        }
        if (text.startsWith(u'@')) {
            text.prepend(u'@');
        }
        return text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default:
        return dataStreamText(value);
    }
}

// Escapes that Qt's reader undoes; the value is quoted where spaces at its ends or a ';', ',' or '=' in it
// would otherwise be lost or taken for the line's structure.
void appendEscapedValue(QByteArray& out, const QString& text) {
    // Qt's binary forms hold Latin-1 bytes; anything else is UTF-8.
    const bool utf8 =
        !(text.startsWith(u"@ByteArray(") || text.startsWith(u"@Variant(") || text.startsWith(u"@DateTime("));
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    const qsizetype start = out.size();
    bool needsQuotes = false;
    // After a numeric escape a hex digit would be read as part of it.
    bool escapeHexDigit = false;
    // The reader's UTF-8 decoder drops a byte order mark at its start.
    bool encoded = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar& c = text[i];
        const char16_t code = c.unicode();
        if (code == ';' || code == ',' || code == '=') {
            needsQuotes = true;
        }
        if (escapeHexDigit && isHexDigit(code)) {
            out += "\\x" + QByteArray::number(code, 16);
            continue;
        }
        escapeHexDigit = false;
        switch (code) {
        case u'\0':
            out += "\\0";
            escapeHexDigit = true;
            break;
        case u'\a':
            out += "\\a";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\v':
            out += "\\v";
            break;
        case u'"':
        case u'\\':
            out += '\\';
            out += static_cast<char>(code);
            break;
        default: {
            // Half a surrogate pair has no UTF-8 of its own.
            const bool halfPair =
                (c.isHighSurrogate() && (i + 1 == text.size() || !text[i + 1].isLowSurrogate())) ||
                (c.isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate()));
            if (code <= 0x1F || (code >= 0x7F && !utf8) || halfPair || (code == 0xFEFF && !encoded)) {
                out += "\\x" + QByteArray::number(code, 16);
                escapeHexDigit = true;
            } else if (utf8) {
                out += toUtf8(QStringView(&c, 1));
                encoded = true;
            } else {
                out += static_cast<char>(code);
            }
        }
        }
    }
    if (needsQuotes || (out.size() > start && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

void appendValue(QByteArray& out, const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<IniTypedValue>()) {
        out += value.value<IniTypedValue>().text;
        return;
    }
    const int type = value.metaType().id();
    // A list of one is written as that one value, except a QVariantList, which Qt writes as a whole.
    if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        const QVariantList items = value.toList();
        if (items.isEmpty()) {
            out += "@Invalid()";
        }
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i != 0) {
                out += ", ";
            }
            appendEscapedValue(out, valueText(items[i]));
        }
        return;
    }
    appendEscapedValue(out, valueText(value));
}

// ---- QSettings' side ----

bool read(QIODevice& device, QSettings::SettingsMap& map) {
    map = parse(device.readAll());
    // What could not be read is passed over: a failure here would make QSettings drop the whole file and, at
    // the next save, every setting in it.
    return true;
}

bool write(QIODevice& device, const QSettings::SettingsMap& map) {
    auto* const file = qobject_cast<QFileDevice*>(&device);
    if (file == nullptr || file->handle() < 0) {
        return false;
    }
    // Past QSaveFile's buffer, whose failure Qt 6.4 takes for success: any failure here keeps QSettings from
    // committing the new file, so that the old one stays as it was.
    const QByteArray text = serialize(map);
    fileWriter::Failure failure =
        fileWriter::writeAll(file->handle(), std::string_view(text.constData(), text.size()));
    if (!failure && ::fsync(file->handle()) != 0) {
        failure = std::strerror(errno);
    }
    if (failure) {
        fileWriter::reported(file->fileName().toStdString(), failure);
        return false;
    }
    return true;
}

} // namespace

QSettings::Format registered() {
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("ini"), read, write);
    return format;
}

QSettings::SettingsMap parse(QByteArrayView text) {
    if (text.startsWith("\xef\xbb\xbf")) {
        text = text.sliced(3);
    }
    QSettings::SettingsMap map;
    QString section; // "" for [General], else the section's name and a slash
    Lines lines(text);
    while (const std::optional<Line> line = lines.next()) {
        if (line->text.startsWith('[')) {
            qsizetype close = line->text.indexOf(']');
            if (close < 0) {
                close = line->text.size();
            }
            const QByteArrayView name = line->text.sliced(1, close - 1).trimmed();
            const QByteArray lower = name.toByteArray().toLower();
            if (lower == "general") {
                section.clear();
            } else {
                section = lower == "%general" ? QString::fromLatin1(name.sliced(1)) : unescapedKey(name);
                section += u'/';
            }
            continue;
        }
        if (line->equals < 0) {
            continue;
        }
        const QString key = normalizedKey(section + unescapedKey(line->text.first(line->equals).trimmed()));
        map.insert(key, parsedValue(line->text.sliced(line->equals + 1)));
    }
    return map;
}

QByteArray serialize(const QSettings::SettingsMap& map) {
    // A key's first piece names its section; [General] holds those with one piece. Sections and keys come in
    // the order of their names, as Qt writes them.
    QMap<QString, QList<std::pair<QString, QVariant>>> sections;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        const QString section = slash < 0 ? QString() : it.key().first(slash);
        sections[section].append({slash < 0 ? it.key() : it.key().sliced(slash + 1), it.value()});
    }
    QByteArray out;
    for (auto section = sections.constBegin(); section != sections.constEnd(); ++section) {
        if (!out.isEmpty()) {
            out += '\n';
        }
        if (section.key().isEmpty()) {
            out += "[General]";
        } else {
            QByteArray name;
            appendEscapedKey(name, section.key());
            // A section of that name would be read as [General]; "%" keeps it apart, case and all.
            out += name.toLower() == "general" ? "[%" + name + "]" : "[" + name + "]";
        }
        out += '\n';
        for (const auto& [key, value] : section.value()) {
            appendEscapedKey(out, key);
            out += '=';
            appendValue(out, value);
            out += '\n';
        }
    }
    return out;
}

} // namespace sorv::platform::iniFormat
