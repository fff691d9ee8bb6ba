/*
 * Checks how raw host readings become the load figures, zones and alerts of the monitor. The first
 * tests feed tables of values straight to the zone rule, the samplers and the temperature gate.
 * The LoadModel tests run a whole monitor in a harness: they set the fake host, sensors, stored
 * settings or power mode, step it with h.tick(busy percent), 5 s at a time, and read its values
 * back. The first tick only gives the CPU share a reading to compare with, so tests of load
 * figures spend one tick before the one they check. Smoothing and holds carry over between ticks,
 * which makes the order of steps matter.
 */
#include "common/MonitorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sorv;
using sorv::test::MonitorHarness;

TEST(ZoneRule, Table) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value, limit;
        LoadZone zone;
    };
    // Reaching the limit is enough for orange. Where red begins depends on the limit: at 95 for a
    // limit of 80, but at 75 for a limit of 0, and with a limit of 100 the value goes from quiet
    // at 99 straight to red at 100. NaN on either side is quiet, while infinity is red.
    const Case cases[] = {
        {79.9, 80, LoadZone::quiet}, {80, 80, LoadZone::orange}, {94.9, 80, LoadZone::orange},
        {95, 80, LoadZone::red},     {120, 80, LoadZone::red},   {100, 100, LoadZone::red},
        {99, 100, LoadZone::quiet},  {150, 120, LoadZone::red},  {0, 0, LoadZone::orange},
        {74.9, 0, LoadZone::orange}, {75, 0, LoadZone::red},     {-1, 0, LoadZone::quiet},
        {nan, 80, LoadZone::quiet},  {95, nan, LoadZone::quiet}, {nan, nan, LoadZone::quiet},
        {nan, 100, LoadZone::quiet}, {inf, 80, LoadZone::red},   {nan, 0, LoadZone::quiet},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zoneFor(c.value, c.limit), c.zone) << c.value << " against " << c.limit;
    }
}

TEST(SystemLoadSampler, BusyShareBetweenTwoReadings) {
    using platform::CpuTicks;
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* what;
        std::vector<std::optional<CpuTicks>> readings;
        std::vector<std::optional<double>> shares;
    };
    // The third counter is idle time and the others count as busy. In the first case the
    // differences are 30, 10, 40 and 20, so 60 of 100 ticks were busy. In the wrapping case
    // unsigned subtraction gives 20 - (top - 9) = 30 busy and 20 - (top - 49) = 70 idle, hence 30
    // percent.
    const Case cases[] = {
        {"the first reading only primes",
         {CpuTicks{10, 10, 80, 0}, CpuTicks{40, 20, 120, 20}},
         {std::nullopt, 60.0}},
        {"a counter that wraps still gives the right difference",
         {CpuTicks{top - 9, 0, top - 49, 0}, CpuTicks{20, 0, 20, 0}},
         {std::nullopt, 30.0}},
        {"no elapsed tick gives nothing, and the reading still becomes the previous one",
         {CpuTicks{5, 5, 5, 5}, CpuTicks{5, 5, 5, 5}, CpuTicks{15, 5, 15, 5}},
         {std::nullopt, std::nullopt, 50.0}},
        {"a failed reading keeps the previous one",
         {CpuTicks{0, 0, 0, 0}, std::nullopt, CpuTicks{25, 0, 75, 0}},
         {std::nullopt, std::nullopt, 25.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeHost host;
        // The sampler remembers its previous reading, so a case must start with a new one or its
        // first reading would give a share.
        SystemLoadSampler sampler(host);
        for (std::size_t i = 0; i < c.readings.size(); ++i) {
            host.ticks = c.readings[i];
            const auto share = sampler.sampleBusyPercent();
            // This has to stop the test on a mismatch, because the comparison below dereferences
            // the expected share.
            ASSERT_EQ(share.has_value(), c.shares[i].has_value()) << "reading " << i;
            if (share) {
                EXPECT_NEAR(*share, *c.shares[i], 1e-9) << "reading " << i;
            }
        }
    }
}

TEST(ThermalSampler, HottestPlausibleDieReading) {
    struct Case {
        std::vector<double> readings;
        std::optional<double> hottest;
    };
    // Readings of 0.5 and 151 are thrown out while 150 still counts. When nothing plausible is
    // left the result is empty, not zero.
    const Case cases[] = {
        {{61.2, 74.9, 70.0}, 74.9}, {{0.5, 151}, std::nullopt}, {{0.5, 42, 151}, 42}, {{1, 150}, 150},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        test::FakeSensors sensors;
        sensors.readings = c.readings;
        EXPECT_EQ(ThermalSampler(sensors).hottestDieCelsius(), c.hottest) << c.readings.size() << " readings";
    }
}

TEST(TemperatureGate, SmoothsAndTurnsHotAtTheThresholdAndColdFiveDegreesBelow) {
    struct Step {
        std::optional<double> raw;
        std::optional<double> smoothed;
        bool hot;
    };
    // A new reading is averaged with the previous smoothed value: 80 then 100 gives 90, which is
    // hot, and another 80 gives 85, which stays hot because cooling needs less than 85. The next
    // 80 gives 82.5 and turns it off. A missing reading clears the state, so the following 95 is
    // taken whole and not averaged with 91.25.
    const Step steps[] = {
        {80, 80, false},   {100, 90, true},    {80, 85, true},
        {80, 82.5, false}, {100, 91.25, true}, {std::nullopt, std::nullopt, false},
        {95, 95, true},
    };
    TemperatureGate gate;
    for (const Step& step : steps) {
        gate.update(step.raw, 90);
        // Exact comparison works here because these averages are halves and quarters, which a
        // double holds without rounding.
        EXPECT_EQ(gate.smoothed, step.smoothed) << step.raw.value_or(-1);
        EXPECT_EQ(gate.isHot, step.hot) << step.raw.value_or(-1);
    }
}

TEST(LoadModel, MemoryPressureIsTheUnavailableShareAndKeepsItsValueWhenUnreadable) {
    struct Case {
        std::optional<int> level;
        double pressure;
    };
    // The level is the available percentage, held within 0 to 100 before it is taken from 100: -5
    // gives a pressure of 100 and 120 gives 0. All cases share one monitor, so the last one,
    // unreadable, must still show the 63 left by the level of 37.
    const Case cases[] = {{100, 0}, {-5, 100}, {120, 0}, {37, 63}, {std::nullopt, 63}};
    MonitorHarness h;
    auto& m = h.make();
    h.tick(0);
    for (const Case& c : cases) {
        h.host->level = c.level;
        h.tick(5);
        EXPECT_EQ(m.memoryPressure()(), c.pressure) << c.level.value_or(-999);
    }
}

TEST(LoadModel, StartsWithPlaceholderFiguresAndTheFirstFireOnlyPrimes) {
    MonitorHarness h;
    auto& m = h.make();
    EXPECT_EQ(m.busyPercent()(), 11);
    EXPECT_EQ(m.memoryPressure()(), 11);
    EXPECT_EQ(m.loadLevel()(), 0);
    EXPECT_EQ(m.zone()(), LoadZone::quiet);
    EXPECT_EQ(m.cpuZone()(), LoadZone::quiet);

    int assignments = 0;
    auto sub = m.objectChanged().connect([&] { ++assignments; });
    // The 90 has no earlier reading to be measured against, so it is dropped: nothing is assigned
    // and the placeholder stays.
    h.tick(90);
    EXPECT_EQ(assignments, 0);
    EXPECT_EQ(m.busyPercent()(), 11);

    h.tick(40);
    EXPECT_GT(assignments, 0);
    EXPECT_NEAR(m.busyPercent()(), 40, 0.1);
    EXPECT_EQ(m.memoryPressure()(), 50);
}

TEST(LoadModel, EveryFullTickAssignsEvenUnchangedValues) {
    MonitorHarness h;
    auto& m = h.make();
    int zoneAssignments = 0;
    auto sub = m.zone().onAssign([&](const LoadZone&) { ++zoneAssignments; });
    h.tick(10);
    h.tick(10);
    h.tick(10);
    // Three ticks give two assignments because the first one only primes. Observers are told
    // although the zone is quiet both times.
    EXPECT_EQ(zoneAssignments, 2);
}

TEST(LoadModel, FallDecaysWithTenSecondTimeConstantAndRiseIsTakenAtOnce) {
    MonitorHarness h;
    auto& m = h.make();
    h.tick(0);
    h.tick(80);
    EXPECT_NEAR(m.busyPercent()(), 80, 0.1);
    h.tick(20);
    // One 5 s tick over the 10 s constant leaves exp(-0.5), about 0.61, of the 60 points between
    // the old share and the new one.
    EXPECT_NEAR(m.busyPercent()(), 20 + 60 * std::exp(-0.5), 0.2); // about 56.4
    h.tick(90);
    EXPECT_NEAR(m.busyPercent()(), 90, 0.1);
}

TEST(LoadModel, WallClockSetBackDoesNotInflateTheSmoothedShare) {
    MonitorHarness h;
    auto& m = h.make();
    h.tick(0);
    h.tick(80);
    // Were the elapsed time taken from the wall clock, it would be nearly three hours negative and
    // the decay factor would explode. The result must equal that of an ordinary 5 s tick from 80
    // to 20.
    h.clock->setWall(h.clock->wallNow() - std::chrono::hours(3));
    h.tick(20);
    EXPECT_GE(m.busyPercent()(), 20);
    EXPECT_LE(m.busyPercent()(), 80);
    EXPECT_NEAR(m.busyPercent()(), 56.4, 0.2);
}

TEST(LoadModel, CpuAlertHoldNeedsTwoTicksOverTheLimitWithTheSmoothedShareAtOrAboveIt) {
    struct Case {
        std::vector<double> raws;
        bool active;
    };
    // The limit is the default 80. After 90 and 50 the smoothed share is 50 + 40 * 0.61, about 74,
    // and the second raw value is under the limit too. After 90, 90 and 10 it falls to about 59,
    // which ends a hold that was already active.
    const Case cases[] = {
        {{90, 90}, true},      {{90, 50}, false},
        {{90}, false},         {{80, 80}, true}, // exactly at the limit counts
        {{90, 90, 85}, true},                    // still over: stays on
        {{90, 90, 10}, false},                   // smoothed share falls under the limit
        {{50, 90, 90}, true},
    };
    for (const auto& c : cases) {
        MonitorHarness h;
        auto& m = h.make();
        h.tick(0);
        for (const double raw : c.raws) {
            h.tick(raw);
        }
        EXPECT_EQ(m.cpuHold().active, c.active)
            << "after " << c.raws.size() << " ticks ending at " << c.raws.back();
        // The CPU zone depends on the hold and not on the share alone: a single tick at 90 is over
        // the limit and still quiet.
        EXPECT_EQ(m.cpuZone()() != LoadZone::quiet, c.active);
    }
}

TEST(LoadModel, EvaluationCombinesCpuRamAndTemperature) {
    {
        MonitorHarness h; // memory pressure exactly at the RAM limit, nothing else
        // An available level of 20 is a pressure of 80, equal to the default limit. Memory can
        // colour the zone while the load level stays at 0.
        h.host->level = 20;
        auto& m = h.make();
        h.tick(0);
        h.tick(5);
        EXPECT_EQ(m.zone()(), LoadZone::orange);
        EXPECT_EQ(m.loadLevel()(), 0);
        EXPECT_EQ(m.memoryZone(), LoadZone::orange);
    }
    {
        MonitorHarness h; // CPU limit 100, hold active, busy 100
        // The limit has to be stored before make(), since the monitor restores its limits when it
        // is built. Two ticks at 100 then satisfy the hold.
        h.defaults->setDouble(ProcessMonitor::visibilityThresholdKey, 100);
        auto& m = h.make();
        h.tick(0);
        h.tick(100);
        h.tick(100);
        EXPECT_EQ(m.cpuZone()(), LoadZone::red);
        EXPECT_EQ(m.loadLevel()(), 1);
        EXPECT_EQ(m.zone()(), LoadZone::red);
    }
    {
        MonitorHarness h; // a die at 95 degrees
        h.sensors->readings = {95, 61.2};
        auto& m = h.make();
        h.tick(0);
        h.tick(5);
        ASSERT_TRUE(m.hotTemperature()().has_value());
        // The level rises by a tenth per degree above 90, so 95 gives 0.5.
        EXPECT_NEAR(m.loadLevel()(), 0.5, 1e-9);
        EXPECT_EQ(m.zone()(), LoadZone::orange);
    }
}

// The RAM bar writes the limit; a limit that is not a number colours neither the bar nor the icon.
TEST(LoadModel, MemoryLimitThatIsNotANumberStaysQuiet) {
    MonitorHarness h;
    h.host->level = 2; // pressure 98
    auto& m = h.make();
    h.tick(0);
    h.tick(5);
    ASSERT_EQ(m.memoryZone(), LoadZone::red);
    // No tick follows, so the setter itself has to work out the zones again.
    m.setMemoryThreshold(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(m.memoryZone(), LoadZone::quiet);
    EXPECT_EQ(m.zone()(), LoadZone::quiet);
    EXPECT_EQ(m.loadLevel()(), 0);
}

TEST(LoadModel, TemperatureContributesFromNinetyDegrees) {
    MonitorHarness h;
    h.sensors->readings = {95};
    auto& m = h.make();
    h.tick(0);
    h.tick(5);
    EXPECT_NEAR(m.loadLevel()(), 0.5, 1e-9);
    h.sensors->readings = {79}; // smoothed 87: the gate is still hot
    h.tick(5);
    // The average of 95 and 79 is 87: above 85, so the temperature is still shown as hot, but
    // below 90, so it adds nothing to the load level or the zone.
    ASSERT_EQ(m.hotTemperature()(), 87);
    EXPECT_EQ(m.loadLevel()(), 0);
    EXPECT_EQ(m.zone()(), LoadZone::quiet);
    // The average of 87 and 108 is 97.5, which is 7.5 tenths above 90 and already red.
    h.sensors->readings = {108}; // smoothed 97.5
    h.tick(5);
    EXPECT_NEAR(m.loadLevel()(), 0.75, 1e-9);
    EXPECT_EQ(m.zone()(), LoadZone::red);
}

TEST(LoadModel, HotTemperatureIsAssignedOnlyWhenItChanges) {
    MonitorHarness h;
    h.sensors->readings = {95};
    auto& m = h.make();
    int assignments = 0;
    auto sub = m.hotTemperature().onAssign([&](const std::optional<double>&) { ++assignments; });
    h.tick(0);
    h.tick(5);
    h.tick(5);
    // The repeated 95 averages to 95 again, so the later tick assigns nothing.
    EXPECT_EQ(assignments, 1);
    h.sensors->readings = {0.5, 151}; // implausible readings count as none
    h.tick(5);
    EXPECT_EQ(assignments, 2);
    EXPECT_FALSE(m.hotTemperature()().has_value());
}

TEST(LoadModel, LimitsAreRestoredFromOddStoredValues) {
    struct Case {
        QVariant stored;
        double limit;
    };
    // Zero, negative, missing and non-numeric values fall back to 80, and values above 100 are cut
    // to 100. A small positive value such as 0.5 is a valid limit and is kept.
    const Case cases[] = {{QVariant(), 80}, {0.0, 80},  {-5.0, 80},           {150.0, 100},
                          {0.5, 0.5},       {55.0, 55}, {QString("abc"), 80}, {QString("nan"), 80}};
    for (const auto& c : cases) {
        MonitorHarness h;
        {
            // The inner scope makes QSettings write its file on destruction, before the new
            // UserDefaults below reads it.
            QSettings raw(QString::fromStdString(h.settingsPath()), QSettings::IniFormat);
            if (c.stored.isValid()) {
                raw.setValue(ProcessMonitor::memoryThresholdKey, c.stored);
                raw.setValue(ProcessMonitor::visibilityThresholdKey, c.stored);
            }
        }
        h.defaults = std::make_shared<platform::UserDefaults>(h.settingsPath());
        auto& m = h.make();
        EXPECT_EQ(m.memoryThreshold()(), c.limit) << c.stored.toString().toStdString();
        EXPECT_EQ(m.visibilityThreshold()(), c.limit) << c.stored.toString().toStdString();
    }
}

TEST(LoadModel, RestoringNeverWritesAndSettingPersists) {
    MonitorHarness h;
    auto& m = h.make();
    // The monitor is now running on its default limit, which must not have been stored as if the
    // user had chosen it.
    EXPECT_FALSE(h.defaults->contains(ProcessMonitor::memoryThresholdKey));
    m.setMemoryThreshold(65);
    m.setVisibilityThreshold(42.5);
    h.defaults->sync();
    platform::UserDefaults reread(h.settingsPath());
    EXPECT_EQ(reread.doubleValue(ProcessMonitor::memoryThresholdKey), 65);
    EXPECT_EQ(reread.doubleValue(ProcessMonitor::visibilityThresholdKey), 42.5);
}

TEST(LoadModel, MovingTheCpuLimitRearmsTheHoldAtOnce) {
    MonitorHarness h;
    auto& m = h.make();
    h.tick(0);
    h.tick(50);
    EXPECT_EQ(m.cpuZone()(), LoadZone::quiet);
    m.setVisibilityThreshold(40);
    // The smoothed share of 50 is judged against the new limit without waiting for ticks: above 40
    // the count jumps straight to 2, and under 60 it goes back to 0.
    EXPECT_TRUE(m.cpuHold().active);
    EXPECT_EQ(m.cpuHold().overTicks, 2);
    EXPECT_EQ(m.cpuZone()(), LoadZone::orange);
    m.setVisibilityThreshold(60);
    EXPECT_FALSE(m.cpuHold().active);
    EXPECT_EQ(m.cpuHold().overTicks, 0);
    EXPECT_EQ(m.cpuZone()(), LoadZone::quiet);
    EXPECT_EQ(m.zone()(), LoadZone::quiet);
}

TEST(LoadModel, LowPowerModeRecreatesTheTimerWithTheLongerInterval) {
    MonitorHarness h;
    auto& m = h.make();
    EXPECT_EQ(m.timerIntervalMs(), 5000);
    h.power->set(true);
    // The change of power mode has to replace the interval by itself; no tick comes in between.
    EXPECT_EQ(m.timerIntervalMs(), 10000);
    h.power->set(false);
    EXPECT_EQ(m.timerIntervalMs(), 5000);
}

TEST(LoadModel, SystemShareIsRawBusyMinusTheGroupsAndNeverNegative) {
    MonitorHarness h;
    h.processes->add(100, "/usr/bin/a", 0);
    auto& m = h.make();
    h.tick(0);
    h.tick(30);
    // The harness machine has eight cores, so a 5 s tick holds 40 CPU seconds and half of it is
    // 20. The group then takes 50 of the 60 percent busy, leaving 10 for the system.
    h.processes->processes[100].usage.cpuTime += 5 * 8 * 0.5; // half the machine for 5 s
    h.tick(60);
    EXPECT_NEAR(m.systemPercent()(), 10, 0.2);
    // The group now accounts for 90 percent while the host reports 60; the difference of -30 is
    // shown as 0.
    h.processes->processes[100].usage.cpuTime += 5 * 8 * 0.9;
    h.tick(60);
    EXPECT_EQ(m.systemPercent()(), 0);
}
