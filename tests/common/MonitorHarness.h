/*
 * Builds a ProcessMonitor from shared fakes and drives it by hand. A test prepares the fakes,
 * calls `make`, then `tick`; the monitor and the test hold the same objects, so what the test
 * changes in a fake between ticks is what the monitor meets next.
 */
#pragma once

#include "common/FakePlatform.h"
#include "common/ManualClock.h"
#include "monitor/ProcessMonitor.h"
#include "platform/linux/CleanChildLauncher.h"
#include "platform/linux/SessionProcesses.h"

#include <QTemporaryDir>

#include <memory>

namespace sorv::test {

// A monitor wired to fakes, a stepped clock and settings and data in a temporary folder.
struct MonitorHarness {
    // Declared first because `settingsPath` needs it while `defaults` is built; it is also
    // destroyed last, so the folder outlives the monitor.
    QTemporaryDir dir;
    std::shared_ptr<FakeProcessTable> processes = std::make_shared<FakeProcessTable>();
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<FakeSensors> sensors = std::make_shared<FakeSensors>();
    std::shared_ptr<FakeResponsiveness> responsiveness = std::make_shared<FakeResponsiveness>();
    std::shared_ptr<FakeApplications> applications = std::make_shared<FakeApplications>();
    std::shared_ptr<FakePowerState> power = std::make_shared<FakePowerState>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<ProcessMonitor> monitor;

    MonitorHarness() : defaults(std::make_shared<platform::UserDefaults>(settingsPath())) {}

    std::string settingsPath() const { return dir.filePath("settings.ini").toStdString(); }
    std::string dataFolder() const { return dir.filePath("data").toStdString(); }

    MonitorEnvironment environment() {
        MonitorEnvironment env;
        env.processes = processes;
        env.host = host;
        env.temperatureSensors = sensors;
        env.responsiveness = responsiveness;
        env.applications = applications;
        env.powerState = power;
        env.protectedProcesses = std::make_shared<platform::SessionProcesses>();
        env.defaults = defaults;
        env.clock = clock;
        env.dataFolder = dataFolder();
        env.launcher = std::make_shared<platform::CleanChildLauncher>();
        env.ownPID = 999'999;
        return env;
    }

    // Calling it again stands for a restart: the new monitor gets the same fakes, settings and
    // data folder. It is built before the old one is destroyed, and references from earlier calls
    // then dangle.
    ProcessMonitor& make() {
        monitor = std::make_unique<ProcessMonitor>(environment());
        return *monitor;
    }

    // One timer fire: the clock moves on, the host shows `busy` percent.
    void tick(double busy, double seconds = 5) {
        // Clock and host move before the monitor looks, so its tick sees the new values. `make`
        // must have run.
        clock->advance(seconds);
        host->advanceBusy(busy);
        monitor->tick();
    }
};

} // namespace sorv::test
