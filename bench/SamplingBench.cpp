// The cost of sampling: Sorv's tick against the least that reading /proc takes and against the tools a
// user would run instead, on this machine's processes and with a crowd of sleeping ones added; the memory
// of five hours of history; and, given the program, what Sorv costs while it idles.
//
//     sorv_bench [--rounds N] [--extra N] [--sorv PATH] [--idle-seconds S] [--panel-seconds S]
//                [--only-panel 1] [--only-keystroke 1] [--only-redraw TICKS]
//     sorv_bench --ticks N [--extra N]    only ticks, for a profiler
#include "Cost.h"
#include "HistoryMemory.h"
#include "IdleCost.h"
#include "ListRedrawCost.h"
#include "PanelCost.h"
#include "ProcFloor.h"
#include "SleepingProcesses.h"

#include "app/LinuxEnvironment.h"
#include "monitor/ProcessMonitor.h"
#include "platform/linux/CleanChild.h"
#include "platform/linux/ProcHostStatistics.h"
#include "ui/kit/FrameClock.h"

#include <QApplication>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using sorv::bench::Cost;

// The machine's host figures, except that the CPU counters move on at every reading: ticks closer
// together than the kernel's clock tick would otherwise stop before the sweep.
class MovingHost final : public sorv::platform::HostStatistics {
public:
    std::optional<sorv::platform::CpuTicks> cpuTicks() const override {
        // Two successive readings differ by 100 ticks, 30 of them busy, so the load comes out as
        // 30 % however quickly one follows the other.
        ticks_.user += 30;
        ticks_.idle += 70;
        return ticks_;
    }
    std::optional<int> memoryStatusLevel() const override { return real_.memoryStatusLevel(); }
    int activeCoreCount() const override { return real_.activeCoreCount(); }
    std::uint64_t physicalMemory() const override { return real_.physicalMemory(); }

private:
    sorv::platform::ProcHostStatistics real_;
    // Mutable because cpuTicks is const in the interface, yet must move the counters on.
    mutable sorv::platform::CpuTicks ticks_;
};

// Sorv's own wiring to this machine, with settings and histories in a temporary folder and no timer.
sorv::MonitorEnvironment benchEnvironment(const QTemporaryDir& dir) {
    auto env = sorv::linuxMonitorEnvironment();
    env.host = std::make_shared<MovingHost>();
    env.defaults = std::make_shared<sorv::platform::UserDefaults>(dir.filePath("settings.ini").toStdString());
    env.dataFolder = dir.filePath("data").toStdString();
    // Ticks happen only where the benchmark calls for them, so none slips into another measure's
    // span.
    env.startsTimer = false;
    env.powerState = nullptr;
    return env;
}

// Plain enumerators over size_t, so that they index the arrays below directly. measureCount must
// stay last, as it gives the arrays their size.
enum Measure : std::size_t { tick, floorKept, floorStat, floorStatm, ps, top, measureCount };

// In the order of Measure: a new measure needs its name at the same position here, or the table
// labels the wrong row.
constexpr std::array<const char*, measureCount> measureNames = {"Sorv full tick",
                                                                "floor: list + pread kept stat, statm",
                                                                "floor: list + stat",
                                                                "floor: list + stat + statm",
                                                                "ps -e -o pid,ppid,rss,time,comm",
                                                                "top -b -n 1"};

struct Scenario {
    std::string title;
    std::size_t processes = 0; // read by the tick
    std::size_t entries = 0;   // of /proc, kernel threads too, as the floor reads them
    std::array<std::vector<double>, measureCount> cpu;
    std::array<std::vector<double>, measureCount> wall;
    // Set with the first sample of a measure. While it is false both its lists are empty, so
    // printing asks it before taking a median.
    std::array<bool, measureCount> ran{};

    double cpuMedian(Measure m) const { return sorv::bench::median(cpu[m]); }
    double wallMedian(Measure m) const { return sorv::bench::median(wall[m]); }
};

// Every measure once per round, in turn, so that a noisy moment of the machine touches all of them.
Scenario measureScenario(const std::string& title, int rounds) {
    Scenario scenario;
    scenario.title = title;
    QTemporaryDir dir;
    sorv::ProcessMonitor monitor(benchEnvironment(dir));
    // Steady state: every process read before, its identity cached, its history open.
    for (int i = 0; i < 3; ++i) {
        monitor.tick();
    }
    // Taken after the last warm-up tick; entries is overwritten in each round and ends with the
    // last round's count.
    scenario.processes = monitor.previousProcessReadings().size();
    // Opened once, after the warm-up, and held for all rounds, so the cost of opening is in no
    // sample.
    const sorv::bench::KeptProcFloor kept;
    const auto note = [&](Measure m, const Cost& cost) {
        scenario.cpu[m].push_back(cost.cpuMs);
        scenario.wall[m].push_back(cost.wallMs);
        scenario.ran[m] = true;
    };
    for (int round = 0; round < rounds; ++round) {
        // In-process measures take turns at going first, so that none always meets the caches as the
        // one before left them.
        const std::array<std::function<void()>, 4> inProcess = {
            [&] { note(tick, sorv::bench::costOf([&] { monitor.tick(); })); },
            [&] { note(floorKept, sorv::bench::costOf([&] { kept.read(); })); },
            [&] {
                note(floorStat,
                     sorv::bench::costOf([&] { scenario.entries = sorv::bench::readProcFloor(false); }));
            },
            [&] { note(floorStatm, sorv::bench::costOf([] { sorv::bench::readProcFloor(true); })); },
        };
        for (std::size_t i = 0; i < inProcess.size(); ++i) {
            // Round 1 runs entries 1, 2, 3, 0 and round 4 is back at 0, 1, 2, 3, so over a
            // multiple of four rounds each goes first equally often.
            inProcess[(static_cast<std::size_t>(round) + i) % inProcess.size()]();
        }
        Cost cost;
        // The commands run after the in-process measures, outside the turns. One that cannot be
        // run adds no sample, and its row says "not run".
        if (sorv::bench::commandCost({"ps", "-e", "-o", "pid,ppid,rss,time,comm"}, cost)) {
            note(ps, cost);
        }
        if (sorv::bench::commandCost({"top", "-b", "-n", "1"}, cost)) {
            note(top, cost);
        }
    }
    return scenario;
}

// Prints the tick's median CPU time over that of one other measure, a column per scenario: 11 ms
// against 10 ms gives 1.10. The verdict goes by the last column alone, which main makes the one
// with the sleeping crowd.
void printRatio(const char* label, const std::vector<Scenario>& scenarios, Measure against,
                const char* target, std::optional<double> limit) {
    std::printf("  %-34s", label);
    std::optional<double> last;
    for (const Scenario& s : scenarios) {
        // With no sample or a median of 0 there is nothing to divide by. Clearing last keeps an
        // earlier column's ratio from deciding the verdict; with no ratio a target counts as not
        // met.
        if (!s.ran[against] || s.cpuMedian(against) <= 0) {
            std::printf(" %22s", "-");
            last.reset();
            continue;
        }
        last = s.cpuMedian(tick) / s.cpuMedian(against);
        std::printf(" %22.2f", *last);
    }
    if (limit) {
        // The unrounded ratio is compared: 1.203 prints as 1.20 and still misses a limit of 1.2.
        std::printf("   %-18s %s", target, last && *last <= *limit ? "met" : "NOT met");
    }
    std::printf("\n");
}

void printPaints(const sorv::bench::PanelOpenCost& panel) {
    std::printf("  %-34s %22zu\n", "window repaints", panel.frames);
    std::printf("  %-34s %22zu\n", "paint events", panel.paints);
    for (const auto& [name, count] : panel.paintsByClass) {
        std::printf("    %-32s %22zu\n", name.c_str(), count);
    }
}

void printRedraw(const sorv::bench::ListRedrawCost& redraw) {
    std::printf(
        "\nThe open panel showing a tick's new rows (10 rows, order and figures changed), over %zu ticks\n",
        redraw.ticks);
    std::printf("  %-34s %22.2f ms\n", "CPU time per tick, median", redraw.onTimerCpuMs);
    std::printf("  %-34s %22.2f ms\n", "the same frames stepped", redraw.steppedCpuMs);
    std::printf("  %-34s %22.1f\n", "window repaints per tick", redraw.framesPerTick);
    std::printf("  %-34s %22.1f\n", "paint events per tick", redraw.paintsPerTick);
    char label[64];
    std::snprintf(label, sizeof label, "frames of a 0.3 s row move, %.0f Hz", redraw.refreshRate);
    // As many frames as the screen shows in the move's time, less a couple that a busy machine may drop.
    const double least = std::floor(0.3 * redraw.refreshRate * 0.9);
    // At 60 Hz the move's time holds 18 frames; nine tenths of that are 16.2, rounded down to a
    // target of 16.
    char target[32];
    std::snprintf(target, sizeof target, "target >= %.0f", least);
    std::printf("  %-34s %22.0f   %-18s %s\n", label, redraw.moveFrames, target,
                redraw.moveFrames >= least ? "met" : "NOT met");
}

// The panel is drawn offscreen, where Qt's plugin complains of every window mask the panel sets and every
// raise: that says nothing of what Sorv costs, and would bury the figures.
void quietOffscreenPlugin(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("This plugin does not support"))) {
        return;
    }
    // An installed handler replaces Qt's own output, so the other messages must be printed here.
    // stderr keeps them out of the figures on stdout.
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// The defaults make a full run. A non-zero ticks or redrawTicks, or one of the two switches, picks
// a single part instead; an empty sorv leaves out the idle cost.
struct Options {
    int rounds = 15;
    std::size_t extra = 2000;
    std::string sorv;
    double idleSeconds = 60;
    double panelSeconds = 60;
    int ticks = 0;
    bool onlyPanel = false;
    bool onlyKeystroke = false;
    int redrawTicks = 0;
};

Options parse(int argc, char** argv) {
    Options options;
    // Arguments are read in pairs of name and value, which is why even the switches take a number.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--rounds") {
            // atoi answers 0 for text that is no number; the lower bound of 1 keeps at least one
            // sample for the medians.
            options.rounds = std::max(1, std::atoi(value));
        } else if (name == "--extra") {
            // Clamped before the cast, since a negative number would turn into a huge size_t.
            options.extra = static_cast<std::size_t>(std::max(0, std::atoi(value)));
        } else if (name == "--sorv") {
            options.sorv = value;
        } else if (name == "--ticks") {
            options.ticks = std::max(0, std::atoi(value));
        } else if (name == "--panel-seconds") {
            // No shorter than the 5 s between two ticks of the monitor or two reports of top.
            options.panelSeconds = std::max(5.0, std::atof(value));
        } else if (name == "--only-keystroke") {
            options.onlyKeystroke = std::atoi(value) != 0;
        } else if (name == "--only-redraw") {
            options.redrawTicks = std::max(0, std::atoi(value));
        } else if (name == "--only-panel") {
            options.onlyPanel = std::atoi(value) != 0;
        } else if (name == "--idle-seconds") {
            options.idleSeconds = std::max(1.0, std::atof(value));
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            std::exit(2);
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    // Read before QApplication has taken out Qt's own options, so -platform and its value end the
    // program as unknown; the environment variable below chooses the platform instead.
    const Options options = parse(argc, argv);
    // As Sorv does at start, so that the tick keeps every process's files open.
    sorv::platform::raiseOpenFileLimit();
    // The panel is measured in this process, drawn where no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Has to be set before QApplication is constructed, which loads the platform plugin. A
        // value the user has set is left alone.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(quietOffscreenPlugin);
    QApplication app(argc, argv);
    // Each finished line comes out at once even into a pipe, so a reader sees what is being
    // measured during the long waits.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The program's own frames, so that the panel costs here what it costs in use.
    sorv::FrameClock frames;
    // Installed before any panel is made, and declared after the application so that it is
    // destroyed first.
    frames.install();

    // The single parts are tried in this order and each returns, so the first one chosen wins.
    if (options.ticks > 0) {
        // Started before the monitor, so that its first tick already finds them, and destroyed
        // after it.
        const sorv::bench::SleepingProcesses sleepers(options.extra);
        QTemporaryDir dir;
        sorv::ProcessMonitor monitor(benchEnvironment(dir));
        for (int i = 0; i < options.ticks; ++i) {
            monitor.tick();
        }
        return 0;
    }

    if (options.onlyPanel) {
        const auto panel = sorv::bench::measurePanelOpen(options.panelSeconds);
        std::printf("Sorv, CPU time %.0f ms (%zu rows listed)\n", panel.sorvCpuMs, panel.rows);
        std::printf("Sorv, search field unfocused, CPU time %.0f ms\n", panel.sorvCpuMsUnfocused);
        if (panel.topCpuMs) {
            std::printf("top -b -d 5, CPU time %.0f ms\n", *panel.topCpuMs);
            std::printf("Sorv / top %.2f\n", *panel.topCpuMs > 0 ? panel.sorvCpuMs / *panel.topCpuMs : 0);
        }
        printPaints(panel);
        return 0;
    }

    if (options.redrawTicks > 0) {
        printRedraw(sorv::bench::measureListRedraw(options.redrawTicks, frames));
        return 0;
    }

    if (options.onlyKeystroke) {
        const sorv::bench::SleepingProcesses sleepers(options.extra);
        const auto keystroke = sorv::bench::measureSearchKeystroke(options.rounds);
        std::printf("keystroke %.2f ms, tick %.2f ms (%zu rows listed)\n", keystroke.keystrokeCpuMs,
                    keystroke.tickCpuMs, keystroke.results);
        return 0;
    }

    // First, while nothing has been allocated and freed yet.
    const auto memory = sorv::bench::measureHistoryMemory(300, 300);

    std::printf("Sampling cost: medians of %d rounds, CPU time in ms (wall time in brackets)\n\n",
                options.rounds);
    std::vector<Scenario> scenarios;
    // Must come before the sleepers are started, to measure the machine as it is.
    scenarios.push_back(measureScenario("this machine", options.rounds));
    std::size_t started = 0;
    sorv::bench::SearchKeystrokeCost keystroke;
    {
        // The sleepers live for this block only, so the panel and idle measurements further down
        // go without the crowd. The search is timed inside it because its queries match them.
        sorv::bench::SleepingProcesses sleepers(options.extra);
        // Kept for the report, since sleepers is gone by then; it can fall short of the number
        // asked for.
        started = sleepers.size();
        scenarios.push_back(measureScenario("+" + std::to_string(started) + " sleeping", options.rounds));
        keystroke = sorv::bench::measureSearchKeystroke(options.rounds);
    }

    std::printf("  %-34s", "");
    for (const Scenario& s : scenarios) {
        std::printf(" %22s", s.title.c_str());
    }
    std::printf("\n  %-34s", "processes read by the tick");
    for (const Scenario& s : scenarios) {
        std::printf(" %22zu", s.processes);
    }
    std::printf("\n  %-34s", "processes in /proc (kernel's too)");
    for (const Scenario& s : scenarios) {
        std::printf(" %22zu", s.entries);
    }
    std::printf("\n");
    for (std::size_t m = 0; m < measureCount; ++m) {
        std::printf("  %-34s", measureNames[m]);
        for (const Scenario& s : scenarios) {
            if (!s.ran[m]) {
                std::printf(" %22s", "not run");
                continue;
            }
            // Both figures go into one string first, so that the pair, such as 1.25 (1.30), is
            // aligned as a single column of 22.
            char cell[64];
            std::snprintf(cell, sizeof cell, "%.2f (%.2f)", s.cpuMedian(static_cast<Measure>(m)),
                          s.wallMedian(static_cast<Measure>(m)));
            std::printf(" %22s", cell);
        }
        std::printf("\n");
    }

    std::printf("\nSorv's tick over each, by CPU time\n");
    // Two comparisons carry a target: at most a fifth above the kept-files floor, and at most half
    // of ps. The others are printed for information alone.
    printRatio("/ list + pread kept stat, statm", scenarios, floorKept, "target <= 1.2", 1.2);
    printRatio("/ list + stat", scenarios, floorStat, "", std::nullopt);
    printRatio("/ list + stat + statm", scenarios, floorStatm, "", std::nullopt);
    printRatio("/ ps -e -o pid,ppid,rss,time,comm", scenarios, ps, "target <= 0.5", 0.5);
    printRatio("/ top -b -n 1", scenarios, top, "", std::nullopt);
    if (started < options.extra) {
        std::printf("  (only %zu of %zu sleeping processes could be started)\n", started, options.extra);
    }

    std::printf("\nMemory of %zu minutes of history of %zu groups, over an empty monitor\n", memory.minutes,
                memory.groups);
    std::printf("  %-34s %22.2f MB\n", "heap in use", memory.heapMiB);
    std::printf("  %-34s %22.2f MB   %-18s %s\n", "peak resident", memory.peakResidentMiB, "target < 2 MB",
                memory.peakResidentMiB < 2 ? "met" : "NOT met");

    std::printf("\nOne keystroke of search, query to repainted panel, with %zu sleeping processes added\n",
                started);
    std::printf("  %-34s %22.2f ms (%zu rows listed)\n", "keystroke, CPU time", keystroke.keystrokeCpuMs,
                keystroke.results);
    std::printf("  %-34s %22.2f ms\n", "full tick with the panel open", keystroke.tickCpuMs);
    const double keystrokeRatio =
        keystroke.tickCpuMs > 0 ? keystroke.keystrokeCpuMs / keystroke.tickCpuMs : 0;
    std::printf("  %-34s %22.2f   %-18s %s\n", "keystroke / tick", keystrokeRatio, "target <= 0.5",
                keystrokeRatio <= 0.5 ? "met" : "NOT met");

    std::printf("\nPanel open for %.0f s listing 10 changing rows (offscreen), beside top -d 5 ...\n",
                options.panelSeconds);
    // At the default 60 s this takes a little over three minutes: 6 s for the panel to settle,
    // then three spans of 60 s, the last of which only counts paints.
    const auto panel = sorv::bench::measurePanelOpen(options.panelSeconds);
    std::printf("  %-34s %22.0f ms (%zu rows listed)\n", "Sorv, CPU time", panel.sorvCpuMs, panel.rows);
    std::printf("  %-34s %22.0f ms\n", "Sorv, search field unfocused", panel.sorvCpuMsUnfocused);
    if (panel.topCpuMs) {
        std::printf("  %-34s %22.0f ms\n", "top -b -d 5, CPU time", *panel.topCpuMs);
        // Taken from the first span, the only one top ran beside; the unfocused span has no
        // counterpart.
        const double ratio = *panel.topCpuMs > 0 ? panel.sorvCpuMs / *panel.topCpuMs : 0;
        std::printf("  %-34s %22.2f   %-18s %s\n", "Sorv / top", ratio, "target <= 1.5",
                    ratio <= 1.5 ? "met" : "NOT met");
    } else {
        std::printf("  top could not be run\n");
    }
    printPaints(panel);
    printRedraw(sorv::bench::measureListRedraw(40, frames));

    if (!options.sorv.empty()) {
        std::printf("\nIdle cost of %s (panel closed, 5 s ticks), over %.0f s ...\n", options.sorv.c_str(),
                    options.idleSeconds);
        if (const auto idle = sorv::bench::measureIdleCost(options.sorv, options.idleSeconds)) {
            // 0.1 % of one core is 60 ms of CPU time in a span of 60 s, and the target wants less.
            std::printf("  %-34s %19.3f %% of one core   %-18s %s\n", "CPU time / time", idle->percentOfCore,
                        "target < 0.1 %", idle->percentOfCore < 0.1 ? "met" : "NOT met");
            // With the usual 100 clock ticks a second a step is 10 ms, so 60 ms of CPU time is
            // only six steps: a short span makes the percentage coarse.
            std::printf(
                "  (%.0f ms of CPU time in %.0f s, among %zu processes; /proc counts in steps of %.0f ms)\n",
                idle->cpuMs, idle->seconds, idle->processes,
                1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK)));
        } else {
            std::printf("  could not be measured: the program did not start or ended early\n");
        }
    }
    // Missed targets show in the text alone and do not change the exit status.
    return 0;
}
