/*
 * Drives a ProcessMonitor over readings held in the harness and checks what it derives from them:
 * load level and zone, saved histories, and the CPU series shown for a row. A test sets the host
 * or adds processes, calls make to get the monitor, then changes the readings and calls tick to
 * sweep them. CPU load comes from the difference between two sweeps, so a first tick has to set
 * the baseline before a change in cpuTime counts.
 */
#include "common/MonitorHarness.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace sorv;
using sorv::test::MonitorHarness;

TEST(MonitorStages, SteadyMemoryGrowthAloneMakesTheMachineOrangeAtThreeTenths) {
    MonitorHarness h;
    h.host->level = 30; // pressure 70: the growth gate is open, the RAM limit of 80 is not reached
    h.processes->add(10, "/usr/bin/leaky", 0, 1ull << 30);
    auto& m = h.make();
    h.tick(0);
    for (int minute = 0; minute < 30; ++minute) {
        // Thirty steps of 40 MiB add 1200 MiB to the initial 1 GiB, a rise without a pause that
        // the monitor lists as growing.
        h.processes->processes[10].usage.footprint += 40ull << 20;
        h.tick(5, 60);
    }
    ASSERT_EQ(m.growingMemory().size(), 1u);
    EXPECT_TRUE(m.growingMemory().contains(10));
    EXPECT_EQ(m.memoryZone(), LoadZone::quiet);
    EXPECT_EQ(m.zone()(), LoadZone::orange);
    EXPECT_DOUBLE_EQ(m.loadLevel()(), 0.3);

    // A smaller RAM contribution is raised to the growth's level; a larger one stands.
    m.setMemoryThreshold(62.5); // (70 - 62.5) / 37.5 = 0.2
    EXPECT_DOUBLE_EQ(m.loadLevel()(), 0.3);
    m.setMemoryThreshold(40); // 30 / 60 = 0.5
    EXPECT_DOUBLE_EQ(m.loadLevel()(), 0.5);
    EXPECT_EQ(m.zone()(), LoadZone::orange);
}

TEST(MonitorStages, HistoriesAreSavedAfterAMinuteAndRestoredByTheNextMonitor) {
    MonitorHarness h;
    h.processes->add(10, "/usr/bin/busy", 0);
    auto& m = h.make();
    h.tick(0);
    // After the baseline sweep, 10 CPU seconds per step of 5 seconds on 8 cores is a load of 25
    // percent; 14 steps span 70 seconds, past the minute after which the files are written.
    for (int i = 0; i < 14; ++i) {
        h.processes->processes[10].usage.cpuTime += 5 * 8 * 0.25;
        h.tick(40);
    }
    const QString cpuFile = QString::fromStdString(h.dataFolder()) + "/cpu-history.json";
    const QString systemFile = QString::fromStdString(h.dataFolder()) + "/system-history.json";
    ASSERT_TRUE(QFileInfo::exists(cpuFile));
    ASSERT_TRUE(QFileInfo::exists(systemFile));
    // Copied before the reset below, since m refers to the monitor that goes away there; the
    // restored track is looked up by pid and start time together.
    const auto startTime = m.previousProcessReadings().at(10).startTime;

    h.monitor.reset();
    auto& restored = h.make();
    const auto series = restored.cpuHistory().series(10, startTime, h.clock->wallNow());
    ASSERT_TRUE(series.has_value());
    EXPECT_TRUE(std::any_of(series->begin(), series->end(),
                            [](const auto& v) { return v.has_value() && *v > 20 && *v < 30; }));
    const auto cpu = restored.systemHistory().series(ProcessMonitor::systemKey(LoadMetric::cpu), std::nullopt,
                                                     h.clock->wallNow());
    ASSERT_TRUE(cpu.has_value());
    EXPECT_TRUE(std::any_of(cpu->begin(), cpu->end(), [](const auto& v) { return v.has_value(); }));
}

TEST(MonitorStages, RowSeriesFollowsTheProcessThePidNamesNow) {
    MonitorHarness h;
    h.processes->add(10, "/usr/bin/busy", 0, 0, 1);
    auto& m = h.make();
    h.tick(0);
    h.tick(0);
    h.processes->processes[10].usage.cpuTime += 5 * 8 * 0.25;
    h.tick(30);

    ProcessLoad row;
    row.id = 10;
    row.startTime = 77; // the row's own start time plays no part
    const auto series = m.cpuSeries(row);
    ASSERT_TRUE(series.has_value());
    ASSERT_TRUE(series->back().has_value());
    EXPECT_DOUBLE_EQ(*series->back(), 25.0);
    // Neither a pid without a process nor the temperature row has a CPU series.
    row.id = 11;
    EXPECT_FALSE(m.cpuSeries(row).has_value());
    row.id = ProcessLoad::temperatureRowID;
    EXPECT_FALSE(m.cpuSeries(row).has_value());

    // Pid 10 now names another process. Its first sweep yields no sample, so the old track stays,
    // but it is not this process's history.
    row.id = 10;
    h.processes->add(10, "/usr/bin/busy", 0, 0, 2);
    h.tick(30);
    EXPECT_TRUE(m.cpuHistory().series(10, 1, h.clock->wallNow()).has_value());
    EXPECT_FALSE(m.cpuSeries(row).has_value());

    h.processes->processes[10].usage.cpuTime += 5 * 8 * 0.5;
    h.tick(50);
    const auto fresh = m.cpuSeries(row);
    ASSERT_TRUE(fresh.has_value());
    // One value in the whole series shows that nothing of the old track was carried over; 20 CPU
    // seconds of the 40 available give the 50.
    EXPECT_EQ(std::count_if(fresh->begin(), fresh->end(), [](const auto& v) { return v.has_value(); }), 1);
    EXPECT_DOUBLE_EQ(*fresh->back(), 50.0);
}
