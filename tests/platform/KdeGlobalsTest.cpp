#include "common/EnvironmentOverride.h"

#include "platform/linux/KdeGlobals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fstream>
#include <optional>
#include <string>

namespace sorv {
namespace {

using platform::KdeGlobals::flag;

// The user's kdeglobals and the system's, in folders of the test's own.
class KdeGlobalsFiles {
public:
    KdeGlobalsFiles() {
        environment_.set("XDG_CONFIG_HOME", user_.path());
        environment_.set("XDG_CONFIG_DIRS", system_.path() + ":" + system_.path() + "/second");
        QDir(system_.path()).mkdir("second");
    }
    void write(const std::optional<std::string>& user, const std::optional<std::string>& system,
               const std::optional<std::string>& secondSystem = std::nullopt) {
        put(user_.path() + "/kdeglobals", user);
        put(system_.path() + "/kdeglobals", system);
        put(system_.path() + "/second/kdeglobals", secondSystem);
    }

private:
    static void put(const QString& path, const std::optional<std::string>& text) {
        QFile::remove(path);
        if (text) {
            std::ofstream(path.toStdString()) << *text;
        }
    }
    QTemporaryDir user_;
    QTemporaryDir system_;
    test::EnvironmentOverride environment_;
};

TEST(KdeGlobals, ReadsASettingAsKConfigCascadesAndReadsIt) {
    const struct {
        const char* name;
        std::optional<std::string> user;
        std::optional<std::string> system;
        std::optional<std::string> secondSystem;
        std::optional<bool> clientsScale;
    } cases[] = {
        {"no file", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"not set", "[General]\nColorScheme=BreezeDark\n", std::nullopt, std::nullopt, std::nullopt},
        {"off", "[KScreen]\nScaleFactor=2\nXwaylandClientsScale=false\n", std::nullopt, std::nullopt, false},
        {"on", "[KScreen]\nXwaylandClientsScale=true\n", std::nullopt, std::nullopt, true},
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
        {"the user's file wins", "[KScreen]\nXwaylandClientsScale=true\n",
         "[KScreen]\nXwaylandClientsScale=false\n", std::nullopt, true},
        {"the system's where the user's says nothing", "[General]\nfixed=Hack,10\n",
         "[KScreen]\nXwaylandClientsScale=false\n", std::nullopt, false},
        {"the first system folder wins", std::nullopt, "[KScreen]\nXwaylandClientsScale=no\n",
         "[KScreen]\nXwaylandClientsScale=true\n", false},
        {"the second system folder", std::nullopt, std::nullopt, "[KScreen]\nXwaylandClientsScale=false\n",
         false},
    };
    KdeGlobalsFiles files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files.write(c.user, c.system, c.secondSystem);
        EXPECT_EQ(flag("KScreen", "XwaylandClientsScale"), c.clientsScale);
    }
}

} // namespace
} // namespace sorv
