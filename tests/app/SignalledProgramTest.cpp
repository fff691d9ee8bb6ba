#include "common/ChildProcesses.h"
#include "common/EnvironmentOverride.h"
#include "common/HttpTestServer.h"
#include "monitor/PausePersistence.h"
#include "platform/UserDefaults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sorv {
namespace {

// The events in the analytics queue file: one JSON record a line, the queued ones carrying an "event".
std::vector<std::string> queuedEventNames(const QString& queueFile) {
    QFile file(queueFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    std::vector<std::string> names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const auto record = nlohmann::json::parse(line.constBegin(), line.constEnd(), nullptr, false);
        if (record.is_object() && record.contains("event") && record["event"].is_object()) {
            names.push_back(record["event"].value("event", ""));
        }
    }
    return names;
}

// The real delegate in a process of its own, a real process it paused, and a real SIGTERM.
TEST(SignalledProgram, SigtermContinuesThePausedProcessQueuesTheQuitAndExitsWithZero) {
    QTemporaryDir home;
    test::HttpTestServer server;
    // Refused for now, so that the events stay in the queue the program leaves behind.
    server.serve("/ingest", {503, {}, false});
    test::EnvironmentOverride environment;
    environment.set("HOME", home.path());
    environment.set("XDG_CONFIG_HOME", home.path() + "/config");
    environment.set("XDG_DATA_HOME", home.path() + "/data");
    environment.set("SORV_ANALYTICS_TOKEN", QStringLiteral("phc_signal_test"));
    environment.set("SORV_ANALYTICS_HOST", QString::fromStdString(server.origin()));

    test::ChildProcesses children;
    const pid_t sleeper = children.spawnSleeper();
    ASSERT_NE(sleeper, 0);
    const pid_t program = children.spawn({SORV_SIGNALLED_DELEGATE, std::to_string(sleeper)});
    ASSERT_NE(program, 0);
    ASSERT_TRUE(test::waitUntilStopped(sleeper)) << "the program did not pause the process";

    ASSERT_EQ(::kill(program, SIGTERM), 0);
    // Not yet reaped, the program still counts as running for the shell watchdog that continues paused
    // processes after a crash; so a process running again now was continued by the program itself.
    // Waits for the exit itself to be reportable, not for /proc to show a zombie, which comes first.
    siginfo_t info{};
    ASSERT_TRUE(test::waitUntil([&] {
        info = {};
        return ::waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOWAIT | WNOHANG) == 0 &&
               info.si_pid == program;
    }));
    EXPECT_TRUE(test::isAlive(sleeper));
    EXPECT_FALSE(test::isStopped(sleeper));
    EXPECT_EQ(info.si_code, CLD_EXITED);
    EXPECT_EQ(info.si_status, 0);

    const std::vector<std::string> queued = queuedEventNames(home.path() + "/data/Sorv/analytics-queue.log");
    const auto paused = std::find(queued.begin(), queued.end(), "process_paused");
    ASSERT_NE(paused, queued.end());
    EXPECT_THAT(std::vector<std::string>(paused, queued.end()), ::testing::Contains("app_quit"));

    // Nothing is left for the next launch to continue.
    const platform::UserDefaults settings((home.path() + "/config/Sorv/Sorv.ini").toStdString());
    EXPECT_TRUE(settings.stringList(pausePersistence::pausedProcessesKey).empty());
}

} // namespace
} // namespace sorv
