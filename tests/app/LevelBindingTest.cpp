/*
 * Checks when a binding of a level and a zone calls its receiver: once at creation with both
 * current values, then when an assignment alters the pair, and no longer after the handle is gone.
 * The recorder keeps the pairs in order, so its size shows what was suppressed and its entries
 * show what arrived. The first test drives the values through a monitor, the others assign
 * observables directly.
 */
#include "app/LevelBinding.h"

#include "common/MonitorHarness.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

namespace sorv {
namespace {

using test::MonitorHarness;

// The callback holds this recorder's address, so a recorder is declared before its binding and
// outlives it.
struct Recorder {
    std::vector<std::pair<double, LoadZone>> pairs;
    LevelBinding::Deliver deliver() {
        return [this](double level, LoadZone zone) { pairs.emplace_back(level, zone); };
    }
};

TEST(LevelBinding, DeliversOnlyTicksThatChangeLevelOrZone) {
    MonitorHarness h;
    auto& m = h.make();
    Recorder recorder;
    const LevelBinding binding(m.loadLevel(), m.zone(), recorder.deliver());
    ASSERT_EQ(recorder.pairs.size(), 1u); // the values in force at once
    EXPECT_EQ(recorder.pairs[0], std::make_pair(0.0, LoadZone::quiet));

    h.tick(0);
    h.tick(5);
    EXPECT_EQ(recorder.pairs.size(), 1u) << "quiet ticks assign both values and change nothing";

    h.host->level = 20; // memory pressure reaches its limit: orange at level 0, the zone alone moves
    h.tick(5);
    ASSERT_EQ(recorder.pairs.size(), 2u);
    EXPECT_EQ(recorder.pairs[1], std::make_pair(0.0, LoadZone::orange));
    h.tick(5);
    EXPECT_EQ(recorder.pairs.size(), 2u);

    m.setMemoryThreshold(60); // (80 - 60) / 40: the level alone moves
    ASSERT_EQ(recorder.pairs.size(), 3u);
    EXPECT_DOUBLE_EQ(recorder.pairs[2].first, 0.5);
    EXPECT_EQ(recorder.pairs[2].second, LoadZone::orange);
    h.tick(5);
    EXPECT_EQ(recorder.pairs.size(), 3u);
}

TEST(LevelBinding, LevelThatIsNotANumberIsNeverARepeat) {
    Observable<double> level(std::numeric_limits<double>::quiet_NaN());
    Observable<LoadZone> zone(LoadZone::orange);
    Recorder recorder;
    const LevelBinding binding(level, zone, recorder.deliver());
    // Even the unchanged zone delivers here: NaN differs from itself, so a pair holding it never
    // equals the last one. One delivery at creation and one for each assignment make three.
    zone = LoadZone::orange;
    level = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(recorder.pairs.size(), 3u);
}

TEST(LevelBinding, WaitsForBothValuesAndEndsWithItsHandle) {
    Observable<double> level(0.2);
    Observable<LoadZone> zone(LoadZone::orange);
    Recorder recorder;
    {
        const LevelBinding binding(level, zone, recorder.deliver());
        EXPECT_EQ(recorder.pairs.size(), 1u); // not a half pair before the zone arrives
    }
    level = 0.4;
    EXPECT_EQ(recorder.pairs.size(), 1u);
}

} // namespace
} // namespace sorv
