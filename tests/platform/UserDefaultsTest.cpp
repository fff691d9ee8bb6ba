#include "platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorv::platform {
namespace {

class UserDefaultsFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    std::string path() const { return folder_.filePath("Sorv.ini").toStdString(); }
    std::string text() const {
        QFile file(QString::fromStdString(path()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    void write(const std::string& contents) const {
        QFile file(QString::fromStdString(path()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents.c_str());
    }

    QTemporaryDir folder_;
};

TEST_F(UserDefaultsFile, AnEmptyListIsWrittenAsAnEmptyValueAndReadBackEmpty) {
    {
        UserDefaults defaults(path());
        defaults.setStringList("sorv.pausedProcesses", {"12:34"});
        defaults.setStringList("sorv.pausedProcesses", {});
        defaults.sync();
    }
    EXPECT_EQ(text().find("@Invalid"), std::string::npos) << text();
    EXPECT_NE(text().find("sorv.pausedProcesses=\n"), std::string::npos) << text();

    const UserDefaults reread(path());
    EXPECT_TRUE(reread.contains("sorv.pausedProcesses"));
    EXPECT_TRUE(reread.stringList("sorv.pausedProcesses").empty());
}

TEST_F(UserDefaultsFile, ListsOfEntriesComeBackAsWritten) {
    const std::vector<std::vector<std::string>> cases = {
        {"12:34"},
        {"12:34", "56:78"},
        {"1:2", "3:4", "5:6"},
    };
    for (const auto& list : cases) {
        {
            UserDefaults defaults(path());
            defaults.setStringList("sorv.pausedProcesses", list);
            defaults.sync();
        }
        EXPECT_EQ(UserDefaults(path()).stringList("sorv.pausedProcesses"), list) << text();
    }
}

// Files written before still hold Qt's marker for an empty list, or nothing after the sign.
TEST_F(UserDefaultsFile, StoredEmptyListsOfEveryFormReadAsEmpty) {
    const char* const stored[] = {
        "[General]\nsorv.pausedProcesses=@Invalid()\n",
        "[General]\nsorv.pausedProcesses=\n",
        "[General]\nsorv.pausedProcesses=\"\"\n",
    };
    for (const char* contents : stored) {
        write(contents);
        const UserDefaults defaults(path());
        EXPECT_TRUE(defaults.stringList("sorv.pausedProcesses").empty()) << contents;
    }
}

} // namespace
} // namespace sorv::platform
