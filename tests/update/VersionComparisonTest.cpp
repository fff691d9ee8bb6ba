/*
 * Runs compareVersions over a table of version pairs and checks just the sign of each result, so
 * the size of a non-zero answer does not matter.
 */
#include "update/VersionComparison.h"

#include <gtest/gtest.h>

namespace sorv {
namespace {

// Parts compare as numbers, so 1.10 beats 1.9, and missing ones count as zero. A lettered part
// sorts below its plain release.
TEST(VersionComparison, OrdersAsPeopleRead) {
    const struct {
        const char* a;
        const char* b;
        int expected; // sign of a compared with b
    } cases[] = {
        {"1.10", "1.9", 1},
        {"1.9", "1.10", -1},
        {"2.0", "1.99.99", 1},
        {"1.0", "1.0.0", 0},
        {"1", "1.0.0.0", 0},
        {"1.0.1", "1.0", 1},
        {"1.01", "1.1", 0},
        {"1.0", "1.0b2", 1},
        {"1.0b2", "1.0b10", -1},
        {"1.0b2", "1.0rc1", -1},
        {"1.0.1", "1.0b1", 1},
        {"10000000000000000000001", "9", 1},
        {"", "0", 0},
        {"0.1.0", "0.1.0", 0},
    };
    for (const auto& c : cases) {
        const auto order = compareVersions(c.a, c.b);
        const int sign = order < 0 ? -1 : (order > 0 ? 1 : 0);
        EXPECT_EQ(sign, c.expected) << c.a << " vs " << c.b;
    }
}

} // namespace
} // namespace sorv
