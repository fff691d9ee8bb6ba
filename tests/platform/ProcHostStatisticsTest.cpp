/*
 * Feeds made-up stat and meminfo texts to the reader through a procfs folder of the test's own,
 * then reads the real machine. Exact values can be checked just for the made-up texts; for the
 * machine there are plausible ranges. Missing or unusable figures must give nothing rather than
 * zero.
 */
#include "platform/linux/ProcHostStatistics.h"

#include "common/ProcFixture.h"

#include <gtest/gtest.h>

#include <string>

using sorv::platform::CpuTicks;
using sorv::platform::ProcHostStatistics;
using sorv::test::ProcFixture;

TEST(ProcHostStatistics, ReadsTheTotalCpuLine) {
    struct Case {
        std::string stat;
        // In the first case system is 300 + 6 + 7 + 8 = 321 and idle is 4000 + 50 = 4050, while
        // the two guest counters are left out. Four counters are enough, three are not.
        std::optional<CpuTicks> ticks;
    };
    // Follows the total line to show that the figures of a single core are not mixed in.
    const std::string perCpu = "cpu0 1 1 1 1 1 1 1 1 0 0\nintr 123 4 5\nctxt 99\n";
    const Case cases[] = {
        // user nice system idle iowait irq softirq steal guest guest_nice
        {"cpu  100 20 300 4000 50 6 7 8 9 10\n" + perCpu, CpuTicks{100, 321, 4050, 20}},
        {"cpu  8589934592 1 4294967296 17179869184 1 0 0 0 0 0\n" + perCpu,
         CpuTicks{8589934592ULL, 4294967296ULL, 17179869185ULL, 1}},
        {"cpu 10 0 20 30\n", CpuTicks{10, 20, 30, 0}},
        {"cpu 10 0 20\n", std::nullopt},
        {"cpu0 10 0 20 30 0 0 0 0\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stat);
        ProcFixture proc;
        proc.write("stat", c.stat);
        const auto ticks = ProcHostStatistics(proc.root()).cpuTicks();
        // Stops the test when one side is empty, as both are dereferenced below.
        ASSERT_EQ(ticks.has_value(), c.ticks.has_value());
        if (ticks) {
            EXPECT_EQ(ticks->user, c.ticks->user);
            EXPECT_EQ(ticks->system, c.ticks->system);
            EXPECT_EQ(ticks->idle, c.ticks->idle);
            EXPECT_EQ(ticks->nice, c.ticks->nice);
        }
    }
}

TEST(ProcHostStatistics, MemoryLevelIsTheAvailableShare) {
    struct Case {
        std::string meminfo;
        // The share is rounded down, so 2 of 3 gives 66, and capped, so 1001 of 1000 gives 100. A
        // total of zero gives nothing.
        std::optional<int> level;
    };
    const Case cases[] = {
        {"MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    4000000 kB\n", 25},
        {"MemTotal: 3 kB\nMemFree: 0 kB\nMemAvailable: 2 kB\n", 66},
        {"MemTotal: 3 kB\nMemAvailable: 3 kB\n", 100},
        {"MemTotal: 3 kB\nMemAvailable: 0 kB\n", 0},
        {"MemTotal: 16000000 kB\nMemFree: 1000000 kB\n", std::nullopt},
        {"MemTotal: 0 kB\nMemAvailable: 0 kB\n", std::nullopt},
        {"MemAvailableX: 5 kB\nMemTotal: 10 kB\n", std::nullopt},
        // A hundred times these overflows 64 bits.
        {"MemTotal: 18446744073709551615 kB\nMemAvailable: 18446744073709551614 kB\n", 99},
        {"MemTotal: 18446744073709551615 kB\nMemAvailable: 9223372036854775807 kB\n", 49},
        {"MemTotal: 1000 kB\nMemAvailable: 18446744073709551615 kB\n", 100},
        {"MemTotal: 1000 kB\nMemAvailable: 1001 kB\n", 100},
        {"MemTotal: 1 kB\nMemAvailable: 0 kB\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meminfo);
        ProcFixture proc;
        proc.write("meminfo", c.meminfo);
        EXPECT_EQ(ProcHostStatistics(proc.root()).memoryStatusLevel(), c.level);
    }
    // With neither file there, both readings must come back empty.
    ProcFixture empty;
    EXPECT_FALSE(ProcHostStatistics(empty.root()).memoryStatusLevel());
    EXPECT_FALSE(ProcHostStatistics(empty.root()).cpuTicks());
}

TEST(ProcHostStatistics, ReadsThisMachine) {
    const ProcHostStatistics host;
    const auto ticks = host.cpuTicks();
    ASSERT_TRUE(ticks);
    // Just the sum is checked, since a single counter such as nice may well be zero.
    EXPECT_GT(ticks->user + ticks->system + ticks->idle + ticks->nice, 0u);
    const auto level = host.memoryStatusLevel();
    ASSERT_TRUE(level);
    EXPECT_GE(*level, 0);
    EXPECT_LE(*level, 100);
    EXPECT_GE(host.activeCoreCount(), 1);
    EXPECT_GT(host.physicalMemory(), 0u);
}
