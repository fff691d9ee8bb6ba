/*
 * Runs the kdeglobals reader against files laid out in temporary folders that the XDG variables
 * point to. A test puts texts or special files in the user's place and the two system places, asks
 * flag for one key and compares an optional bool, where nothing is a different answer from false.
 * The fixture owns both the folders and the environment, so it has to live until the read is done.
 * Besides the cascade with its locks and deletions, the tests cover places held by something other
 * than a regular file, and the size bound largestFile.
 */
#include "common/EnvironmentOverride.h"

#include "platform/linux/KdeGlobals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sorv {
namespace {

using platform::KdeGlobals::flag;
using platform::KdeGlobals::largestFile;

// The user's kdeglobals and the system's, in folders of the test's own: the first system folder, and the
// second, less important one.
class KdeGlobalsFiles {
public:
    KdeGlobalsFiles() {
        environment_.set("XDG_CONFIG_HOME", user_.path());
        // The list runs from the more important folder to the less important one. The second lies
        // inside the first, yet its kdeglobals has a path of its own, so the two files never
        // collide.
        environment_.set("XDG_CONFIG_DIRS", system_.path() + ":" + system_.path() + "/second");
        // An output stream creates no folders, so without this one a text meant for the second
        // place would never reach the disk.
        QDir(system_.path()).mkdir("second");
    }
    // Sets all three places in one call. Nothing for a place means no file there, so no text from
    // an earlier case stays behind.
    void write(const std::optional<std::string>& user, const std::optional<std::string>& system,
               const std::optional<std::string>& secondSystem = std::nullopt) {
        put(userFile(), user);
        put(system_.path() + "/kdeglobals", system);
        put(system_.path() + "/second/kdeglobals", secondSystem);
    }
    std::string userFolder() const { return user_.path().toStdString(); }
    std::string systemFolder() const { return system_.path().toStdString(); }
    QString userFile() const { return user_.path() + "/kdeglobals"; }

private:
    static void put(const QString& path, const std::optional<std::string>& text) {
        // Removing comes first, so that an absent text leaves an absent file. Where nothing stands
        // at the path, the removal just fails and changes nothing.
        QFile::remove(path);
        if (text) {
            // The unnamed stream is closed at the end of this statement, so the text is on disk
            // before flag reads it.
            std::ofstream(path.toStdString(), std::ios::binary) << *text;
        }
    }
    QTemporaryDir user_;
    QTemporaryDir system_;
    // Declared after the folders and so destroyed before them: the override ends while the paths
    // it names still exist.
    test::EnvironmentOverride environment_;
};

TEST(KdeGlobals, ReadsASettingAsKConfigCascadesAndReadsIt) {
    // These two texts are also joined to others: "[$i]\n" + off puts the lock ahead of the first
    // group header, where it applies to the whole file.
    const std::string on = "[KScreen]\nXwaylandClientsScale=true\n";
    const std::string off = "[KScreen]\nXwaylandClientsScale=false\n";
    const struct {
        const char* name;
        // The most important file, whose lines apply last. A lock in it binds just what follows:
        // with the group locked here and false in the system's file, the answer stays false. A
        // deletion here does reach back and turns the system's false into nothing.
        std::optional<std::string> user;
        // A lock here binds the user's file: with true there and a locked false here, the answer
        // is false.
        std::optional<std::string> system;
        // The least important file, yet a lock in it binds both others. When it locks the group
        // without setting the key, the true in each of the other two is refused and the answer is
        // nothing.
        std::optional<std::string> secondSystem;
        std::optional<bool> clientsScale;
    } cases[] = {
        {"no file", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"not set", "[General]\nColorScheme=BreezeDark\n", std::nullopt, std::nullopt, std::nullopt},
        {"off", "[KScreen]\nScaleFactor=2\nXwaylandClientsScale=false\n", std::nullopt, std::nullopt, false},
        {"on", on, std::nullopt, std::nullopt, true},
        {"off in other words", "[KScreen]\nXwaylandClientsScale = Off\n", std::nullopt, std::nullopt, false},
        {"zero", "[KScreen]\nXwaylandClientsScale=0\n", std::nullopt, std::nullopt, false},
        {"any other text is on", "[KScreen]\nXwaylandClientsScale=sometimes\n", std::nullopt, std::nullopt,
         true},
        {"in another group", "[KScreen2]\nXwaylandClientsScale=false\n[KScreen]\nScaleFactor=2\n",
         std::nullopt, std::nullopt, std::nullopt},
        {"in a group nested in it", "[KScreen][Outputs]\nXwaylandClientsScale=false\n", std::nullopt,
         std::nullopt, std::nullopt},
        {"a locked group and key",
         "# set by the administrator\n[KScreen][$i]\nXwaylandClientsScale[$i]=false\n", std::nullopt,
         std::nullopt, false},
        {"given again later in the file",
         "[KScreen]\nXwaylandClientsScale=true\n[General]\nfixed=Hack,10\n[KScreen]\nXwaylandClientsScale="
         "false\n",
         std::nullopt, std::nullopt, false},
        {"the user's file wins", on, off, std::nullopt, true},
        {"the system's where the user's says nothing", "[General]\nfixed=Hack,10\n", off, std::nullopt,
         false},
        {"the first system folder wins", std::nullopt, "[KScreen]\nXwaylandClientsScale=no\n", on, false},
        {"the second system folder", std::nullopt, std::nullopt, off, false},

        // Locks.
        {"a key locked in the system's file beats the user's", on,
         "[KScreen]\nXwaylandClientsScale[$i]=false\n", std::nullopt, false},
        {"a lock among other options", on, "[KScreen]\nXwaylandClientsScale[$ie]=off\n", std::nullopt, false},
        {"a group locked in the system's file keeps the key it sets", on,
         "[KScreen][$i]\nXwaylandClientsScale=false\n", std::nullopt, false},
        {"a group locked in the system's file refuses a key it does not set", off,
         "[KScreen][$i]\nScaleFactor=2\n", std::nullopt, std::nullopt},
        {"a group locked, then given again unlocked in the same file", on,
         "[KScreen][$i]\nScaleFactor=2\n[General]\nfixed=Hack,10\n[KScreen]\nXwaylandClientsScale=false\n",
         std::nullopt, false},
        {"[$i] atop the system's file locks what it sets", on, "[$i]\n" + off, std::nullopt, false},
        {"[$i] atop the system's file leaves the user's unread", off, "[$i]\n[General]\nfixed=Hack,10\n",
         std::nullopt, std::nullopt},
        {"a key locked in the less important system folder", std::nullopt, on,
         "[KScreen]\nXwaylandClientsScale[$i]=false\n", false},
        {"a group locked in the less important system folder", on, on, "[KScreen][$i]\nScaleFactor=2\n",
         std::nullopt},
        {"[$i] atop the less important system folder", off, off, "[$i]\n" + on, true},
        {"given again after the locked key in the same file",
         "[KScreen]\nXwaylandClientsScale[$i]=false\nXwaylandClientsScale=true\n", std::nullopt, std::nullopt,
         false},
        {"given again after the locked group in the same file",
         "[KScreen][$i]\nXwaylandClientsScale=false\n[KScreen]\nXwaylandClientsScale=true\n", std::nullopt,
         std::nullopt, false},
        {"a lock in the user's file holds nothing read before it", "[KScreen][$i]\nScaleFactor=2\n", off,
         std::nullopt, false},
        {"a [$i] that is not last on the header line names another group", on,
         "[KScreen][$i]junk\nXwaylandClientsScale=false\n", std::nullopt, true},
        {"a blank before the options is part of the key", on, "[KScreen]\nXwaylandClientsScale [$i]=false\n",
         std::nullopt, true},

        // Deletions.
        {"deleted in the user's file", "[KScreen]\nXwaylandClientsScale[$d]\n", off, std::nullopt,
         std::nullopt},
        {"deleted, then given again", "[KScreen]\nXwaylandClientsScale[$d]\nXwaylandClientsScale=no\n", on,
         std::nullopt, false},
        {"a deletion of a locked key", "[KScreen]\nXwaylandClientsScale[$d]\n",
         "[KScreen]\nXwaylandClientsScale[$i]=false\n", std::nullopt, false},

        // Headers and keys.
        {"text after the group's name", "[KScreen]junk\nXwaylandClientsScale=false\n", std::nullopt,
         std::nullopt, false},
        {"a header without its ']' leaves the group as it was",
         "[KScreen]\n[General\nXwaylandClientsScale=false\n", std::nullopt, std::nullopt, false},
        {"a localized key is not the key", "[KScreen]\nXwaylandClientsScale[de]=false\n", std::nullopt,
         std::nullopt, std::nullopt},
        {"a localized key hides nothing", "[KScreen]\nXwaylandClientsScale[de]=true\n", off, std::nullopt,
         false},
        {"a line without '='", "[KScreen]\nXwaylandClientsScale=false\nXwaylandClientsScale\n", std::nullopt,
         std::nullopt, false},
    };
    // One fixture serves all cases. The paths stay the same while the texts change, so flag must
    // read the files anew at each call; a value remembered from an earlier case would fail here.
    KdeGlobalsFiles files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files.write(c.user, c.system, c.secondSystem);
        // Optionals are compared, so an unset key reported as false would fail the cases that
        // expect nothing.
        EXPECT_EQ(flag("KScreen", "XwaylandClientsScale"), c.clientsScale);
    }
}

// A descriptor a case keeps open while the settings are read.
class OpenEnd {
public:
    explicit OpenEnd(int fd = -1) : fd_(fd) {}
    // A copy would close the same number a second time, by when it may belong to another open
    // file.
    OpenEnd(const OpenEnd&) = delete;
    OpenEnd& operator=(const OpenEnd&) = delete;
    ~OpenEnd() { reset(-1); }
    int get() const { return fd_; }
    // Takes over fd and closes the one held before. The two must differ, or the number kept would
    // be a closed one.
    void reset(int fd) {
        // Zero is a valid descriptor, so just negative numbers mean that nothing is held.
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// Whatever stands at the user's kdeglobals, the call returns, and the system's value counts where that is no
// regular file.
TEST(KdeGlobals, ReadsOnlyARegularFileAtTheUsersPlace) {
    // The view points at a literal, which lives as long as the program, so the lambdas can hold
    // copies of it.
    const std::string_view on = "[KScreen]\nXwaylandClientsScale=true\n";
    const struct {
        const char* name;
        // Puts the object at path and tells whether each step worked. Further files go into
        // folder, beside it; a descriptor stored in kept stays open after this returns, until the
        // reading is over.
        std::function<bool(const std::string& folder, const std::string& path, OpenEnd& kept)> make;
        std::optional<bool> clientsScale;
    } cases[] = {
        {"a FIFO without a writer",
         [](const std::string&, const std::string& path, OpenEnd&) {
             // A plain open for reading would wait here for a writer that never comes, and the
             // test would hang.
             return ::mkfifo(path.c_str(), 0600) == 0;
         },
         false},
        // Read to its end, it would give the setting: its writer is gone, and a reader of the test's own
        // keeps what was written.
        {"a FIFO holding a setting",
         [on](const std::string&, const std::string& path, OpenEnd& kept) {
             if (::mkfifo(path.c_str(), 0600) != 0) {
                 return false;
             }
             // The read end has to be opened first: a nonblocking open for writing fails while a
             // FIFO has no reader. Without O_NONBLOCK this open would itself wait for a writer.
             kept.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
             const OpenEnd writer(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
             // The 36 bytes fit into an empty pipe in one write, so a smaller count means the
             // setup failed.
             return kept.get() >= 0 && writer.get() >= 0 &&
                    ::write(writer.get(), on.data(), on.size()) == static_cast<ssize_t>(on.size());
         },
         false},
        {"a folder",
         [](const std::string&, const std::string& path, OpenEnd&) {
             // Linux lets a folder be opened for reading and refuses the read itself, so a
             // successful open does not yet prove a file.
             return ::mkdir(path.c_str(), 0700) == 0;
         },
         false},
        {"a link to a FIFO",
         [](const std::string& folder, const std::string& path, OpenEnd&) {
             // A relative target is looked up from the link's own folder, so "fifo" means the one
             // just made.
             return ::mkfifo((folder + "/fifo").c_str(), 0600) == 0 && ::symlink("fifo", path.c_str()) == 0;
         },
         false},
        {"a dangling link",
         [](const std::string&, const std::string& path, OpenEnd&) {
             return ::symlink("nowhere", path.c_str()) == 0;
         },
         false},
        {"a link to a file",
         [on](const std::string& folder, const std::string& path, OpenEnd&) {
             std::ofstream(folder + "/real") << on;
             // The counterpart to the link cases above: the type of the target decides, and a link
             // as such is not refused.
             return ::symlink("real", path.c_str()) == 0;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, because write removes files but not a folder, and names
        // such as "fifo" would remain.
        KdeGlobalsFiles files;
        // The system's file says false throughout, so true can come from the user's place alone
        // and false shows that the place was passed over.
        files.write(std::nullopt, "[KScreen]\nXwaylandClientsScale=false\n");
        // Declared after the fixture, so it closes before the folders are removed.
        OpenEnd kept;
        // This must follow write, which deletes what stands at the user's path.
        ASSERT_TRUE(c.make(files.userFolder(), files.userFile().toStdString(), kept));
        EXPECT_EQ(flag("KScreen", "XwaylandClientsScale"), c.clientsScale);
    }
}

// Only what Qt's KDE theme would wait on counts as special, wherever in the cascade it stands.
TEST(KdeGlobals, TellsASpecialFileAtAnyOfItsPlaces) {
    const auto fifo = [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; };
    const struct {
        const char* name;
        // Gets the path alone, so the link case puts its FIFO beside it under the same name with
        // ".fifo" added.
        std::function<bool(const std::string& path)> make;
        bool special;
    } kinds[] = {
        {"a FIFO", fifo, true},
        {"a link to a FIFO",
         [fifo](const std::string& path) {
             return fifo(path + ".fifo") && ::symlink((path + ".fifo").c_str(), path.c_str()) == 0;
         },
         true},
        {"a link to a device",
         [](const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; }, true},
        {"a regular file",
         [](const std::string& path) { return static_cast<bool>(std::ofstream(path) << "[KScreen]\n"); },
         false},
        {"a folder", [](const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }, false},
        {"a dangling link", [](const std::string& path) { return ::symlink("nowhere", path.c_str()) == 0; },
         false},
    };
    for (const auto& kind : kinds) {
        // The text is both the path's middle part and the choice of place: empty stands for the
        // user's file, "/second" for the less important system folder.
        for (const char* place : {"", "/second"}) {
            SCOPED_TRACE(std::string(kind.name) +
                         (*place ? " in the second system folder" : " at the user's"));
            KdeGlobalsFiles files;
            // The first system folder gets a regular file, so in the second round the special one
            // stands behind an ordinary one. The other two places stay free for make.
            files.write(std::nullopt, "[KScreen]\n");
            const std::string path =
                *place ? files.systemFolder() + place + "/kdeglobals" : files.userFile().toStdString();
            ASSERT_TRUE(kind.make(path));
            EXPECT_EQ(platform::KdeGlobals::hasSpecialFile(), kind.special);
        }
    }
    // With no kdeglobals in any of the three places, the answer must be false as well.
    KdeGlobalsFiles none;
    EXPECT_FALSE(platform::KdeGlobals::hasSpecialFile());
}

// A kdeglobals of exactly `size` bytes whose only setting is its last line.
std::string settingAtTheEndOf(std::size_t size) {
    // The '#' turns the padding into a comment line, which sets nothing.
    const std::string head = "[KScreen]\n#";
    const std::string tail = "\nXwaylandClientsScale=true\n";
    // Head and tail take 11 and 27 bytes, so a size of 100 gets 62 fillers. A size below 38 would
    // wrap around in the unsigned subtraction.
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// A kdeglobals as Plasma writes it, a few KB.
std::string realisticFile() {
    std::string text = "[General]\nColorScheme=BreezeDark\nfixed=Hack,10,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\n"
                       "font=Noto Sans,10,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\n\n[Icons]\nTheme=breeze-dark\n";
    for (const char* colors :
         {"Button", "Complementary", "Header", "Selection", "Tooltip", "View", "Window"}) {
        text += std::string("\n[Colors:") + colors + "]\n";
        // Seven groups of twelve colors make 84 lines that the reader has to pass before it meets
        // the group it wants.
        for (const char* role :
             {"BackgroundAlternate", "BackgroundNormal", "DecorationFocus", "DecorationHover",
              "ForegroundActive", "ForegroundInactive", "ForegroundLink", "ForegroundNegative",
              "ForegroundNeutral", "ForegroundNormal", "ForegroundPositive", "ForegroundVisited"}) {
            text += std::string(role) + "=49,54,59\n";
        }
    }
    // The setting comes last, so a read that stopped early would miss it and the system's false
    // would show.
    return text + "\n[KDE]\nLookAndFeelPackage=org.kde.breezedark.desktop\n\n[KScreen]\nScaleFactor=1.5\n"
                  "XwaylandClientsScale=true\n";
}

TEST(KdeGlobals, ReadsAFileOnlyUpToTheBound) {
    const struct {
        const char* name;
        // One byte over the bound, cutting the text would cost just its final line end and still
        // give true. The expected false therefore shows that the file is dropped whole. The same
        // holds for the long line of x, since any unknown text counts as on.
        std::string user;
        std::optional<bool> clientsScale;
    } cases[] = {
        {"a few KB, as real ones are", realisticFile(), true},
        {"at the bound", settingAtTheEndOf(largestFile), true},
        {"a byte over the bound", settingAtTheEndOf(largestFile + 1), false},
        {"far over it, without a line end",
         "[KScreen]\nXwaylandClientsScale=" + std::string(4 * largestFile, 'x'), false},
    };
    KdeGlobalsFiles files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fallback that shows when the user's file was left out.
        files.write(c.user, "[KScreen]\nXwaylandClientsScale=false\n");
        EXPECT_EQ(flag("KScreen", "XwaylandClientsScale"), c.clientsScale);
    }
}

} // namespace
} // namespace sorv
