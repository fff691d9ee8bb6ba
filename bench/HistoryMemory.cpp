/*
 * Measures how much memory a monitor's histories take by driving a real ProcessMonitor on fake
 * processes and a manual clock, so that hours of history need no such wait. Heap and resident set
 * are read once with no process added, then again after the groups have run for the wanted time,
 * and the differences are the result.
 */
#include "HistoryMemory.h"

#include "common/FakePlatform.h"
#include "common/ManualClock.h"
#include "monitor/ProcessMonitor.h"

#include <QTemporaryDir>

#include <malloc.h>

#include <fstream>
#include <memory>
#include <string>

namespace sorv::bench {

namespace {

double heapInUseMiB() {
    const struct mallinfo2 info = ::mallinfo2();
    // Large blocks are mapped on their own and counted in hblkhd, not in uordblks, so both are
    // needed.
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double statusMiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon makes the key match a whole name. The figure is in kB and stod stops at the
        // unit, so "20480 kB" gives 20; a key not found gives 0.
        if (line.rfind(key + ":", 0) == 0) {
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
        }
    }
    return 0;
}

// Lets the peak resident set start again from the current one.
void resetPeakResident() {
    // The temporary stream is flushed and closed at the end of this statement, so the reset is
    // done before the next reading.
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

HistoryMemory measureHistoryMemory(std::size_t groups, std::size_t minutes) {
    QTemporaryDir dir;
    auto processes = std::make_shared<test::FakeProcessTable>();
    auto host = std::make_shared<test::FakeHost>();
    auto clock = std::make_shared<test::ManualClock>();
    MonitorEnvironment env;
    env.processes = processes;
    env.host = host;
    env.temperatureSensors = std::make_shared<test::FakeSensors>();
    env.responsiveness = std::make_shared<test::FakeResponsiveness>();
    env.applications = std::make_shared<test::FakeApplications>();
    env.defaults = std::make_shared<platform::UserDefaults>(dir.filePath("settings.ini").toStdString());
    env.clock = clock;
    env.dataFolder = dir.filePath("data").toStdString();
    env.ownPID = 1;
    // Ticks come only from the loop below, in step with the manual clock.
    env.startsTimer = false;

    ProcessMonitor monitor(env);
    const auto tick = [&] {
        clock->advance(5);
        host->advanceBusy(30);
        monitor.tick();
    };
    // What the monitor allocates on its first ticks belongs to the baseline, not to the histories.
    tick();
    tick();
    ::malloc_trim(0);
    resetPeakResident();
    const double emptyHeap = heapInUseMiB();
    const double emptyResident = statusMiB("VmRSS");

    // Each group 2 % of the memory, so that every one is watched for growth too.
    const auto footprint = host->memory / 50;
    for (std::size_t i = 0; i < groups; ++i) {
        const auto pid = static_cast<pid_t>(1000 + i);
        processes->add(pid, "/usr/bin/program-" + std::to_string(i), 0, footprint, 100 + i);
    }
    // Twelve ticks of 5 s make a minute, so 10 minutes take 120 ticks.
    const std::size_t ticks = minutes * 12;
    for (std::size_t t = 0; t < ticks; ++t) {
        for (auto& [pid, process] : processes->processes) {
            // The step depends on the pid: 1000 % 7 is 6 and adds 0.35 per tick, 1001 % 7 is 0 and
            // adds 0.05.
            process.usage.cpuTime += 0.05 * static_cast<double>(pid % 7 + 1);
            process.usage.footprint += 4096;
        }
        tick();
    }
    HistoryMemory result;
    // Counted from what the monitor has, not from the number asked for.
    result.groups = monitor.lastFootprints().size();
    result.minutes = minutes;
    result.heapMiB = heapInUseMiB() - emptyHeap;
    result.peakResidentMiB = statusMiB("VmHWM") - emptyResident;
    return result;
}

} // namespace sorv::bench
