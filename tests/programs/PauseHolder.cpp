// Stands in for Sorv in the crash test: pauses the given processes as one application through the
// monitor, says "paused" on its standard output, then waits to be killed ("not paused" and status 1
// when the pause did not happen).
#include "common/ChildProcessTable.h"
#include "common/FakePlatform.h"
#include "monitor/ProcessMonitor.h"
#include "platform/linux/CleanChildLauncher.h"
#include "platform/linux/PosixProcessSignals.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DATA-FOLDER SETTINGS-FILE PID...\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::string entry = "/usr/share/applications/org.example.Held.desktop";

    auto applications = std::make_shared<sorv::test::FakeApplications>();
    auto processes = std::make_shared<sorv::test::ChildProcessTable>();
    for (int i = 3; i < argc; ++i) {
        const auto pid = static_cast<pid_t>(std::stol(argv[i]));
        // Giving every pid the same entry is what makes the monitor group them as one application.
        applications->units[pid] = entry;
        processes->listed.insert(pid);
    }
    sorv::MonitorEnvironment env;
    env.processes = processes;
    auto host = std::make_shared<sorv::test::FakeHost>();
    env.host = host;
    env.temperatureSensors = std::make_shared<sorv::test::FakeSensors>();
    env.responsiveness = std::make_shared<sorv::test::FakeResponsiveness>();
    env.applications = applications;
    // The signals are real although the host, sensors and application list are fakes, so the given
    // processes are truly stopped.
    env.processSignals = std::make_shared<sorv::platform::PosixProcessSignals>();
    env.launcher = std::make_shared<sorv::platform::CleanChildLauncher>();
    env.defaults = std::make_shared<sorv::platform::UserDefaults>(argv[2]);
    // The shared clock is not owned here, so the deleter does nothing.
    env.clock = std::shared_ptr<const sorv::Clock>(&sorv::SystemClock::shared(), [](const sorv::Clock*) {});
    env.dataFolder = argv[1];
    // Without a timer, the two ticks below are the only ones.
    env.startsTimer = false;

    sorv::ProcessMonitor monitor(env);
    monitor.tick(); // primes the host counters
    host->advanceBusy(10);
    monitor.tick(); // sweeps and groups
    const pid_t first = static_cast<pid_t>(std::stol(argv[3]));
    pid_t leader = 0;
    // The monitor chooses which member leads a group, so the leader is found by looking for the
    // group that holds the first pid; 0 means none does.
    for (const auto& [candidate, members] : monitor.groupMembers()) {
        for (const pid_t member : members) {
            if (member == first) {
                leader = candidate;
            }
        }
    }
    if (leader == 0) {
        return 1;
    }
    sorv::ProcessLoad row;
    row.id = leader;
    // Taken from the monitor's own reading, so that the row describes the process as the monitor
    // saw it.
    row.startTime = monitor.previousProcessReadings().at(leader).startTime;
    row.appURL = entry;
    if (monitor.pause(row) != sorv::PauseOutcome::paused) {
        std::printf("not paused\n");
        return 1;
    }
    std::printf("paused\n");
    // Output to a pipe is held in a buffer, and as the program never returns, the line would not
    // reach the reader without this.
    std::fflush(stdout);
    // main never returns, so the monitor's destructor does not run and the pause is left standing
    // when the process is killed.
    for (;;) {
        ::pause();
    }
}
