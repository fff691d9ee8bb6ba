// The sampling tick against this machine's real process table: its time, and the memory the monitor
// keeps after many ticks.
#include "app/LinuxEnvironment.h"
#include "monitor/ProcessMonitor.h"
#include "platform/linux/ProcHostStatistics.h"
#include "platform/linux/ProcfsProcessTable.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Three benchmarks measure a whole monitor tick, the usage readings over a fixed list of PIDs, and
// the listing of PIDs. Each starts its sleeping children before the timed loop and kills them on
// return, so neither is timed. Only the tick needs a monitor, built on an environment whose host
// figures, settings and data folder are replaced.
extern char** environ;

namespace {

// The value follows the six characters of the label: for "VmRSS:   5120 kB", stol skips the
// blanks, stops at " kB" and gives 5120. Without such a line the result is 0.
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

// The machine's host figures, except that the CPU counters move on at every reading: ticks closer
// together than the kernel's clock tick would otherwise stop before the sweep.
class MovingHost final : public sorv::platform::HostStatistics {
public:
    // Each reading adds 100 ticks, 30 of them user time, so two readings in a row differ however
    // soon the second comes.
    std::optional<sorv::platform::CpuTicks> cpuTicks() const override {
        ticks_.user += 30;
        ticks_.idle += 70;
        return ticks_;
    }
    std::optional<int> memoryStatusLevel() const override { return real_.memoryStatusLevel(); }
    int activeCoreCount() const override { return real_.activeCoreCount(); }
    std::uint64_t physicalMemory() const override { return real_.physicalMemory(); }

private:
    sorv::platform::ProcHostStatistics real_;
    mutable sorv::platform::CpuTicks ticks_;
};

// The settings file and data folder lie in dir, which must therefore outlive the monitor; BM_Tick
// declares it first, so it is destroyed after.
sorv::MonitorEnvironment benchEnvironment(const QTemporaryDir& dir) {
    auto env = sorv::linuxMonitorEnvironment();
    env.host = std::make_shared<MovingHost>();
    env.defaults = std::make_shared<sorv::platform::UserDefaults>(dir.filePath("settings.ini").toStdString());
    env.dataFolder = dir.filePath("data").toStdString();
    env.startsTimer = false;
    env.powerState = nullptr;
    return env;
}

// Idle processes, so that the sweep has a desktop's worth of processes to read.
class IdleChildren {
public:
    explicit IdleChildren(int count) {
        char sleep[] = "/bin/sleep";
        char seconds[] = "600";
        // posix_spawn takes pointers to writable characters, hence the arrays above instead of
        // literals, and finds the end of the list by the null.
        char* const argv[] = {sleep, seconds, nullptr};
        for (int i = 0; i < count; ++i) {
            pid_t pid = 0;
            // A failed spawn is passed over, so there may be fewer children than count.
            if (::posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ) == 0) {
                pids_.push_back(pid);
            }
        }
    }
    ~IdleChildren() {
        for (const pid_t pid : pids_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    IdleChildren(const IdleChildren&) = delete;
    IdleChildren& operator=(const IdleChildren&) = delete;

private:
    std::vector<pid_t> pids_;
};

void BM_Tick(benchmark::State& state) {
    const IdleChildren children(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    sorv::ProcessMonitor monitor(benchEnvironment(dir));
    // Two ticks go untimed, which keeps what the monitor sets up in them out of the measurement.
    monitor.tick();
    monitor.tick();
    for (auto _ : state) {
        monitor.tick();
    }
    // Counts what the monitor read on the whole machine, not just the children.
    state.counters["processes"] = static_cast<double>(monitor.previousProcessReadings().size());
    state.counters["rss_kib"] = static_cast<double>(residentKiB());
}
BENCHMARK(BM_Tick)->Arg(0)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_UsageReading(benchmark::State& state) {
    const IdleChildren children(300);
    const sorv::platform::ProcfsProcessTable table;
    // Listed once outside the loop, so an iteration times one sweep of usage readings over all
    // these PIDs, without the listing.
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
    const IdleChildren children(300);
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
