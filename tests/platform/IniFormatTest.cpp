/*
 * Compares Sorv's own INI format for QSettings with the one built into Qt, in both directions.
 * Sample settings are written with either format and the files compared byte by byte, and files
 * from Qt or written by hand are read with both. Qt's result is the yardstick, so few expected
 * values are spelled out. Sorv keeps typed values such as "@Rect(1 2 3 4)" as text in an
 * IniTypedValue, so these are passed through Qt's reader before the comparison.
 */
#include "platform/IniFormat.h"
#include "platform/IniTypedValue.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>
#include <QTime>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <string>

namespace sorv::platform {
namespace {

using Values = QMap<QString, QVariant>;

// Settings of every kind Qt's INI writer knows, under keys of every form, for both directions.
Values everyKind() {
    // Many values sit on an edge of the format. A digit follows the control characters in
    // "controls" and "nul", where it could be read as part of a hexadecimal escape; the C++
    // literal is split for the same reason. Strings starting with "@" must not come back as typed
    // values. Keys without a slash belong to the section General, so "General/key" needs a
    // different section name in the file to stay apart from them.
    return {
        {"plain", QString("hello world")},
        {"empty", QString("")},
        {"leadingSpace", QString(" lead")},
        {"trailingSpace", QString("trail ")},
        {"comma", QString("a,b")},
        {"semicolon", QString("a;b")},
        {"equals", QString("a=b")},
        {"quotes", QString("say \"hi\" \\ back")},
        {"controls", QString("line\nnext\ttab\x01"
                             "9\x7f")},
        {"nul", QString("a") + QChar(0) + "1"},
        {"unicode", QString::fromUtf8("h\u00e9llo \u20ac \U0001F600")},
        {"at", QString("@at")},
        {"atOnly", QString("@")},
        {"typedLookingString", QString("@Rect(1 2 3 4)")},
        {"double", 0.1},
        {"bigDouble", 1e300},
        {"negative", -42.5},
        {"integer", qlonglong(1) << 40},
        {"int", 42},
        {"bool", true},
        {"list", QStringList{"a", "b c", "d,e", " f ", "g\"h"}},
        {"listOfOne", QStringList{"one"}},
        {"emptyList", QStringList{}},
        {"listWithAt", QStringList{"@x", "y"}},
        {"invalid", QVariant()},
        {"byteArray", QByteArray("\x01\x02xyz;\xff", 7)},
        {"rect", QRect(1, 2, 3, 4)},
        {"size", QSize(5, 6)},
        {"point", QPoint(-7, 8)},
        {"dateTime", QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone::utc())},
        {"variant", QVariantMap{{"k", 1}}},
        {"variantList", QVariantList{1, "a", QByteArray("b")}},
        {"variantListOfOne", QVariantList{7}},
        {"group/key", QString("in a section")},
        {"group/deeper/key", QString("two slashes")},
        {"General/key", QString("in a section named General")},
        {"sp ace/k%y", QString("escaped section and key")},
        {QString::fromUtf8("key\u00e9\u20ac"), QString("non-ASCII key")},
    };
}

// Real files in a temporary folder, each read by one QSettings only: QSettings keeps what it read of a file
// for every later object on the same path, whatever their format.
class IniFormatFiles : public ::testing::Test {
protected:
    // A fatal failure here keeps the test's body from running.
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    // Counts up with each call, settings-0.ini, settings-1.ini and so on, so no path is handed out
    // twice in a test.
    QString freshPath() { return folder_.filePath(QString("settings-%1.ini").arg(files_++)); }

    // Gives the bytes of a new file holding these values. The QSettings is gone before the file is
    // read back.
    QByteArray written(QSettings::Format format, const Values& values) {
        const QString path = freshPath();
        {
            QSettings settings(path, format);
            for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
                settings.setValue(it.key(), it.value());
            }
            // Writes the file now, so that the status checked next covers the writing too.
            settings.sync();
            EXPECT_EQ(settings.status(), QSettings::NoError);
        }
        return bytes(path);
    }

    // The text goes into a new file first, so nothing QSettings remembers of an earlier one can
    // mix in.
    Values read(QSettings::Format format, const QByteArray& text) {
        const QString path = freshPath();
        store(path, text);
        const QSettings settings(path, format);
        Values values;
        for (const QString& key : settings.allKeys()) {
            values.insert(key, settings.value(key));
        }
        return values;
    }

    // What Qt's own reader makes of a value Sorv read: a typed value is read from the text Sorv keeps, which
    // leaves the line after it alone.
    QVariant asQtReadsIt(const QVariant& value) {
        if (value.metaType() != QMetaType::fromType<IniTypedValue>()) {
            return value;
        }
        const QByteArray text = value.value<IniTypedValue>().text;
        // The second line is a probe: kept text that ended in an open quote or a backslash would
        // swallow it, and "z" would be missing or changed.
        const Values qt = read(QSettings::IniFormat, "[General]\nk=" + text + "\nz=next\n");
        EXPECT_EQ(qt.value("z"), QString("next")) << text.toStdString();
        return qt.value("k");
    }

    // A missing file gives a text of its own, so it cannot pass for an empty one in a comparison.
    static QByteArray bytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Returns nothing because the fatal assertions of GoogleTest need a void function. If one
    // fails, only this function is left and the caller goes on.
    static void store(const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
    }

private:
    QTemporaryDir folder_;
    int files_ = 0;
};

// A list Qt reads with an '@' in it comes as a QVariantList of strings; Sorv's reader gives the QStringList
// that holds the same.
QVariant sameKindOfList(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantList) {
        return value;
    }
    // A single item of another type leaves the list as it was, since turning it into strings would
    // hide a difference in type.
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QString) {
            return value;
        }
    }
    return value.toStringList();
}

std::string show(const QVariant& value) {
    QString text;
    // The temporary QDebug ends with this statement, so the text is complete when it is returned.
    QDebug(&text) << value;
    return text.toStdString();
}

TEST_F(IniFormatFiles, SorvWritesEverySettingAsQtDoesByteForByte) {
    const QByteArray sorv = written(iniFormat::registered(), everyKind());
    const QByteArray qt = written(QSettings::IniFormat, everyKind());
    // Equal bytes cover the order of keys and sections as well as the escaping.
    EXPECT_EQ(sorv.toStdString(), qt.toStdString());

    // And Qt's own reader reads back every value as from its own file.
    const Values fromSorv = read(QSettings::IniFormat, sorv);
    const Values fromQt = read(QSettings::IniFormat, qt);
    // Checked separately because the loop below goes through Qt's keys only and would not notice
    // an extra one.
    EXPECT_EQ(fromSorv.keys(), fromQt.keys());
    for (const QString& key : fromQt.keys()) {
        EXPECT_EQ(fromSorv.value(key), fromQt.value(key)) << key.toStdString();
    }
}

TEST_F(IniFormatFiles, SorvReadsWhatQtWroteAndWritesItBackAsQtReadsIt) {
    const QByteArray qt = written(QSettings::IniFormat, everyKind());
    const Values qtRead = read(QSettings::IniFormat, qt);

    // Sorv reads strings and lists as Qt does, and keeps each typed value as its line holds it.
    const QString path = freshPath();
    store(path, qt);
    {
        QSettings sorv(path, iniFormat::registered());
        EXPECT_EQ(sorv.allKeys(), qtRead.keys());
        for (const QString& key : qtRead.keys()) {
            SCOPED_TRACE(key.toStdString());
            const QVariant value = sorv.value(key);
            if (value.metaType() == QMetaType::fromType<IniTypedValue>()) {
                // The key is put in unescaped, which fits because the typed values in everyKind()
                // have plain keys outside any named section.
                const QByteArray line = key.toUtf8() + "=" + value.value<IniTypedValue>().text + "\n";
                EXPECT_TRUE(qt.contains(line)) << line.toStdString();
            }
            // Both sides are brought to the same kind of list, so only the contents are compared.
            EXPECT_EQ(sameKindOfList(asQtReadsIt(value)), sameKindOfList(qtRead.value(key)))
                << show(value) << " against " << show(qtRead.value(key));
        }
        // The comparison above would also pass if Sorv turned these into Qt's types itself; here
        // they must have stayed text. The string that only looks like a rectangle must have stayed
        // a string.
        EXPECT_EQ(sorv.value("rect").metaType(), QMetaType::fromType<IniTypedValue>());
        EXPECT_EQ(sorv.value("byteArray").metaType(), QMetaType::fromType<IniTypedValue>());
        EXPECT_EQ(sorv.value("variant").metaType(), QMetaType::fromType<IniTypedValue>());
        EXPECT_EQ(sorv.value("typedLookingString"), QString("@Rect(1 2 3 4)"));

        // A change makes Sorv write the whole file anew.
        sorv.setValue("zzz", "added");
        sorv.sync();
        ASSERT_EQ(sorv.status(), QSettings::NoError);
    }
    const QByteArray rewritten = bytes(path);
    // Keys without a slash fill the first section, which ends at the first blank line, and "zzz"
    // sorts after all of them. The new line is therefore expected just before that blank line,
    // with every other byte unchanged.
    EXPECT_EQ(rewritten.toStdString(),
              (qt.first(qt.indexOf("\n\n")) + "\nzzz=added" + qt.sliced(qt.indexOf("\n\n"))).toStdString());
    Values again = read(QSettings::IniFormat, rewritten);
    // Takes the added key out, so that the rest can be compared with what Qt read before the
    // change.
    EXPECT_EQ(again.take("zzz"), QString("added"));
    EXPECT_EQ(again, qtRead);
}

// Files as people and other tools write them: comments, line breaks of every kind, quotes, escapes and
// sections, each read by Sorv as Qt's own reader reads it.
TEST_F(IniFormatFiles, SorvReadsHandWrittenFilesAsQtDoes) {
    // A text ends at its first NUL byte, so NULs appear only as escapes for the reader to decode.
    // The last few have no final line break: they end inside quotes or right after a backslash,
    // where a reader could run past the end.
    const QByteArray texts[] = {
        "; a comment\n[General]\nkey=value ; a comment after it\n;another=comment\n",
        "[General]\r\nwindows=line\r\nends=here\r\n\r\n[other]\rmac=ends\r",
        "\xef\xbb\xbf[General]\nafterAMark=1\n",
        "[general]\nlower=1\n[GENERAL]\nupper=2\n",
        "[%General]\nkey=a section named General\n[%general]\nkey2=lower case\n",
        "[sp%20ace]\nk%25y=1\nslash\\key=2\nuni%U20ACcode=3\nbad%zzkey=4\nshort%4\n[General]\nend%=5\n",
        "  key  =   spaced around the sign  \t\nother\t=\ttabs\t\n",
        "quoted=\"  keeps its spaces  \"\nhalf=\"quoted\" then not \nsplit=a\"b\"c\n",
        "quotedBreak=\"two\nlines\"\nnext=1\n",
        "quotedSemicolon=\"a;b\" ;comment\n",
        "continued=first \\\n  second\ncrlf=first\\\r\nsecond\nlfcr=first\\\n\rsecond\n",
        "escapes=\\a\\b\\f\\n\\r\\t\\v\\\"\\?\\'\\\\ \\x41\\x263a\\101\\q\\x\\0z\n",
        "trailingEscape=ab \\t  \nhexEnd=ab\\x41\nlastBackslash=ab\\",
        "list=a, b ,  c  \nquotedList=\"a, b\", \"c\" , d\nempties=,\none=x,\n",
        "at=@@lead\natList=@@a, b\nstringForm=@String(with\\0nul)\nplainAt=@notTyped\nbrace=@)\n",
        "invalid=@Invalid()\nquotedInvalid=\"@Invalid()\"\ninvalidInList=a, @Invalid()\n",
        "noSign\nafter=1\ndup=1\ndup=2\n",
        "bytes=@ByteArray(\\x1\\x2xyz)\nrect=@Rect(1 2 3 4)\nsize=@Size(1 2)\npoint=@Point(3 4)\n",
        "shortRect=@Rect(1 2 3)\nunknown=@Unknown(x)\ntypedInList=a, @Size(1 2)\nquotedRect=\"@Rect(5 6 7 "
        "8)\"\n",
        "variant=@Variant(\\0\\0\\0\\n\\0\\0\\0\\0)\ndt=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%"
        "\\x84\\xe3\\0\\xa8\\x88\\x88\\x1)\n",
        "[section]\nkey=in a section\n[General]\nback=in General\n[section]\nagain=the same section\n",
        "[open\nkey=a section without its bracket\n[a]b]\nkey=up to the first one\n",
        "utf8=h\xc3\xa9llo\nlatin1=h\xe9llo\n",
        "unclosed=\"@Rect(1 2 3 4)",
        "lone=@Point(1 2)\\",
        "escapedBreakAtEnd=@Size(1 2)\\\r",
    };
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const Values qt = read(QSettings::IniFormat, text);
        const Values sorv = read(iniFormat::registered(), text);
        // Even the set of keys is in question here: lines without a sign, repeated keys, and
        // sections that differ only in case or lack a bracket.
        EXPECT_EQ(sorv.keys(), qt.keys());
        for (const QString& key : qt.keys()) {
            // Sorv's value may be typed text, so it goes through Qt's reader first; Qt's own value
            // is used as it is.
            EXPECT_EQ(sameKindOfList(asQtReadsIt(sorv.value(key))), sameKindOfList(qt.value(key)))
                << key.toStdString() << ": " << show(sorv.value(key)) << " against " << show(qt.value(key));
        }
    }
}

} // namespace
} // namespace sorv::platform
