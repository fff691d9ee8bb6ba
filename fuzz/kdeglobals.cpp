// KDE's shared settings file, read as KConfig cascades it: locks, the order of the files, a value read back,
// and the bound on a file's size.
#include "platform/linux/KdeGlobals.h"
#include "FuzzCheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

using namespace sorv::platform;

namespace {

// The user's settings folder and a system one, for the life of the harness.
struct Folders {
    QTemporaryDir user;
    QTemporaryDir system;
    Folders() {
        ::setenv("XDG_CONFIG_HOME", user.path().toLocal8Bit().constData(), 1);
        ::setenv("XDG_CONFIG_DIRS", system.path().toLocal8Bit().constData(), 1);
    }
};

void put(const QString& path, const std::optional<std::string>& text) {
    QFile::remove(path);
    if (text) {
        std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << *text;
    }
}

// The setting read with these as the user's and the system's kdeglobals (none for nothing).
std::optional<std::string> settingFrom(const std::optional<std::string>& user,
                                       const std::optional<std::string>& system) {
    static const Folders folders;
    put(folders.user.path() + "/kdeglobals", user);
    put(folders.system.path() + "/kdeglobals", system);
    const std::optional<std::string> value = KdeGlobals::value("KScreen", "XwaylandClientsScale");
    FUZZ_CHECK(KdeGlobals::flag("KScreen", "XwaylandClientsScale").has_value() == value.has_value());
    return value;
}

const std::string group = "[KScreen]\n";
const std::string setting = group + "XwaylandClientsScale=";
const std::string usersSetting = setting + "user\n";

// System files that lock the key, its group, or themselves whole, and what they leave.
struct Lock {
    std::string system;
    std::optional<std::string> value;
};
const Lock locks[] = {
    {group + "XwaylandClientsScale[$i]=false\n", "false"},
    {"[KScreen][$i]\nScaleFactor=2\n", std::nullopt},
    {"[$i]\n[General]\nfixed=Hack,10\n", std::nullopt},
};

// The text and a comment's worth more, to `size` bytes.
std::string paddedTo(const std::string& text, std::size_t size) {
    std::string padded = text + "\n#";
    if (padded.size() < size) {
        padded.resize(size, 'x');
    }
    return padded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Only a lock keeps a later entry from counting, and only it or a deletion can leave no value where an
    // earlier file gave one: both are written "[$...]".
    const bool mayLock = text.find("[$") != std::string::npos;

    // A value the user's file gives is read back from a file that holds it alone.
    const std::optional<std::string> alone = settingFrom(text, std::nullopt);
    if (alone) {
        FUZZ_CHECK(settingFrom(setting + *alone + "\n", std::nullopt) == alone);
    }
    // A translation of the key changes nothing, nor does a comment's worth more up to the bound.
    FUZZ_CHECK(settingFrom(text + "\n" + group + "XwaylandClientsScale[de]=localized\n", std::nullopt) ==
               alone);
    if (text.size() + 2 <= KdeGlobals::largestFile) {
        FUZZ_CHECK(settingFrom(paddedTo(text, KdeGlobals::largestFile), std::nullopt) == alone);
    }
    // Past the bound, the file counts for nothing, and the others still do.
    FUZZ_CHECK(settingFrom(paddedTo(text, KdeGlobals::largestFile + 1), setting + "system\n") == "system");

    // Whatever comes before, the setting given last counts, unless the text locked it.
    const std::optional<std::string> last = settingFrom(text + "\n" + setting + "Off\n", std::nullopt);
    FUZZ_CHECK(last == "Off" || (mayLock && last == alone));
    // A key locked first in the file, on its own or by its group's header, holds whatever follows.
    for (const std::string& first : {group + "XwaylandClientsScale[$i]=locked\n",
                                     std::string("[KScreen][$i]\nXwaylandClientsScale=locked\n")}) {
        FUZZ_CHECK(settingFrom(first + text, std::nullopt) == "locked");
    }

    // Over an unlocked system value, the user's file gives its own, else leaves the system's.
    const std::optional<std::string> overSystem = settingFrom(text, setting + "system\n");
    FUZZ_CHECK(alone ? overSystem == alone : (overSystem == "system" || (mayLock && !overSystem)));
    // Under a system file's lock, the user's file decides nothing.
    for (const Lock& lock : locks) {
        FUZZ_CHECK(settingFrom(text, lock.system) == lock.value);
    }

    // As the system's file, under a user's that sets the key, it decides only where it locked something...
    const std::optional<std::string> systemAlone = settingFrom(std::nullopt, text);
    const std::optional<std::string> underUser = settingFrom(usersSetting, text);
    FUZZ_CHECK(underUser == "user" || (mayLock && underUser == systemAlone));
    // ... and always where it surely did.
    for (const std::string& locked : {"[$i]\n" + text, "[KScreen][$i]\n" + text,
                                      text + "\n" + group + "XwaylandClientsScale[$i]=system\n"}) {
        FUZZ_CHECK(settingFrom(usersSetting, locked) == settingFrom(std::nullopt, locked));
    }
    return 0;
}
