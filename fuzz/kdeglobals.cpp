// KDE's shared settings file: the value of a key, and whether a setting is on.
#include "platform/linux/KdeGlobals.h"
#include "FuzzCheck.h"

#include <QTemporaryDir>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace sorv::platform;

namespace {

// The user's settings folder, and an empty one in place of the system's, for the life of the harness.
struct Folders {
    QTemporaryDir user;
    QTemporaryDir system;
    Folders() {
        ::setenv("XDG_CONFIG_HOME", user.path().toLocal8Bit().constData(), 1);
        ::setenv("XDG_CONFIG_DIRS", system.path().toLocal8Bit().constData(), 1);
    }
};

void write(const std::string& text) {
    static const Folders folders;
    std::ofstream((folders.user.path() + "/kdeglobals").toStdString(), std::ios::binary | std::ios::trunc)
        << text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    write(text);
    // A value is one line's, without the blanks around it.
    if (const auto value = KdeGlobals::value("KScreen", "XwaylandClientsScale")) {
        FUZZ_CHECK(value->find('\n') == std::string::npos);
        FUZZ_CHECK(value->empty() || (!std::isspace(static_cast<unsigned char>(value->front())) &&
                                      !std::isspace(static_cast<unsigned char>(value->back()))));
        FUZZ_CHECK(KdeGlobals::flag("KScreen", "XwaylandClientsScale").has_value());
    }
    // Whatever comes before, the setting given last counts.
    write(text + "\n[KScreen]\nXwaylandClientsScale=Off\n");
    FUZZ_CHECK(KdeGlobals::flag("KScreen", "XwaylandClientsScale") == false);
    write(text + "\n[KScreen][$i]\nXwaylandClientsScale = yes\n");
    FUZZ_CHECK(KdeGlobals::flag("KScreen", "XwaylandClientsScale") == true);
    return 0;
}
