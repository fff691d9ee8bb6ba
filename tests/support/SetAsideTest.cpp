/*
 * Checks the nesting limit for JSON text and the renaming of an unusable file to a name ending in
 * ".damaged". The nesting test runs a table of texts against limits. The renaming tests work in a
 * temporary directory, capture stderr around the call, and then compare the files left on disk
 * with the single line that was written.
 */
#include "support/SetAside.h"
#include "support/JsonNesting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace sorv;

namespace {

void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A missing file and an empty one both read as empty, so tests that care about existence ask for
// it separately.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(JsonNesting, CountsOnlyBracketsOutsideStrings) {
    // The first text opens four brackets inside one another, so it passes a limit of 4 and fails
    // 3. In the fifth, the escaped backslash does not escape the quote after it, so the string
    // ends there and the brackets behind it count, again four deep. Closing brackets with no
    // partner earn no credit: the two openers after them still exceed 1.
    const struct {
        std::string text;
        int limit;
        bool within;
    } cases[] = {
        {R"({"a":[1,{"b":[]}]})", 4, true},
        {R"({"a":[1,{"b":[]}]})", 3, false},
        {R"({"a":"[[[[[[[[[[{{{{{{{{"})", 1, true},
        {R"({"a":"\"[[[[[[","b":1})", 1, true},
        {R"(["\\",[[[]]]])", 3, false},
        {"[][][][][][][][]", 1, true},
        {"]]]]]][[", 1, false},
        {"", 0, true},
        {std::string(300'000, '[') + std::string(300'000, ']'), 16, false},
    };
    for (const auto& c : cases) {
        // Only the first 40 characters are printed, as one text is 600'000 long.
        EXPECT_EQ(jsonNestsWithin(c.text, c.limit), c.within) << c.text.substr(0, 40) << " / " << c.limit;
    }
}

// The file goes beside itself whole, an older aside file gives way, and one line on stderr names both.
TEST(SetAside, RenamesTheFileBesideItselfReplacingAnOlderOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath("history.json");
    writeFile(path, "damaged text");
    // The older aside file is the longer one, so any remainder of it would show in the comparison
    // below.
    writeFile(path + ".damaged", "older damaged text, and longer");

    testing::internal::CaptureStderr();
    EXPECT_TRUE(setAside::file(path.toStdString(), "it is cut short"));
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(readFile(path + ".damaged"), "damaged text");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"history.json.damaged"});
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    EXPECT_EQ(said.back(), '\n');
    EXPECT_NE(said.find(path.toStdString() + " cannot be used (it is cut short)"), std::string::npos) << said;
    EXPECT_NE(said.find(path.toStdString() + ".damaged"), std::string::npos) << said;
}

// A file that cannot be moved stays, and the one line says that as well.
TEST(SetAside, SaysSoWhenTheFileCannotBeMoved) {
    QTemporaryDir dir;
    // The file is never created, which is what makes the move fail.
    const QString path = dir.filePath("missing.json");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(setAside::file(path.toStdString(), "it is no history"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    EXPECT_NE(said.find("could not be set aside"), std::string::npos) << said;
    EXPECT_FALSE(QFile::exists(path + ".damaged"));
}
