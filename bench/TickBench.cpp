// The sampling tick against this machine's real process table: its time, and the memory the monitor
// keeps after many ticks.
#include "app/LinuxEnvironment.h"
#include "monitor/ProcessMonitor.h"
#include "platform/linux/ProcfsProcessTable.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

sorv::MonitorEnvironment benchEnvironment(const QTemporaryDir& dir) {
    auto env = sorv::linuxMonitorEnvironment();
    env.defaults = std::make_shared<sorv::platform::UserDefaults>(dir.filePath("settings.ini").toStdString());
    env.dataFolder = dir.filePath("data").toStdString();
    env.startsTimer = false;
    env.powerState = nullptr;
    return env;
}

void BM_Tick(benchmark::State& state) {
    QTemporaryDir dir;
    sorv::ProcessMonitor monitor(benchEnvironment(dir));
    monitor.tick();
    monitor.tick();
    for (auto _ : state) {
        monitor.tick();
    }
    state.counters["processes"] = static_cast<double>(monitor.previousProcessReadings().size());
    state.counters["rss_kib"] = static_cast<double>(residentKiB());
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

void BM_UsageReading(benchmark::State& state) {
    const sorv::platform::ProcfsProcessTable table;
    const auto pids = table.runningPIDs();
    for (auto _ : state) {
        for (const pid_t pid : pids) {
            benchmark::DoNotOptimize(table.usage(pid));
        }
    }
    state.counters["processes"] = static_cast<double>(pids.size());
}
BENCHMARK(BM_UsageReading)->Unit(benchmark::kMicrosecond);

void BM_RunningPIDs(benchmark::State& state) {
    const sorv::platform::ProcfsProcessTable table;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.runningPIDs());
    }
}
BENCHMARK(BM_RunningPIDs)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
