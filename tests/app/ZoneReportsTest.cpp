#include "app/ZoneReports.h"
#include "common/MonitorHarness.h"

#include <gtest/gtest.h>

using namespace sorv;
using sorv::test::MonitorHarness;

namespace {
using Reports = std::vector<std::pair<std::string, std::string>>;
}

TEST(ZoneReports, ZonesInForceAtStartAndRepeatsAreNotReported) {
    MonitorHarness h;
    h.host->level = 10; // pressure 90: the RAM zone is already orange at the first reading
    auto& m = h.make();
    Reports reports;
    ZoneReports zoneReports(
        m, [&](const std::string& metric, const std::string& zone) { reports.emplace_back(metric, zone); });
    EXPECT_TRUE(reports.empty());

    h.tick(0);
    h.tick(10); // pressure 11 -> 90: quiet -> orange
    h.tick(10); // still orange
    EXPECT_EQ(reports, (Reports{{"ram", "orange"}}));

    m.setMemoryThreshold(95); // the limit moves above the pressure: reported at once
    EXPECT_EQ(reports, (Reports{{"ram", "orange"}, {"ram", "quiet"}}));

    h.tick(90);
    h.tick(90); // the CPU hold arms on the second tick over the limit
    EXPECT_EQ(reports.back(), (std::pair<std::string, std::string>{"cpu", "orange"}));
    const auto count = reports.size();
    h.tick(90);
    EXPECT_EQ(reports.size(), count);
    h.tick(0);
    EXPECT_EQ(reports.back(), (std::pair<std::string, std::string>{"cpu", "quiet"}));
}
