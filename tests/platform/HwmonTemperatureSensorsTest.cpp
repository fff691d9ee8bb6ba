/*
 * Checks which temperature sensors are taken as those of the processor die, and that their values
 * are read anew on each call. The helpers lay out a made-up sysfs with hwmon chips and thermal
 * zones, and HwmonTemperatureSensors is then created on its root. Sensors are looked for once, at
 * creation, so the files have to be there first.
 */
#include "platform/linux/HwmonTemperatureSensors.h"

#include "common/ProcFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using sorv::platform::HwmonTemperatureSensors;
using sorv::test::ProcFixture;

namespace {

struct Sensor {
    std::string label; // empty: an input without a label
    // Text as the kernel's file holds it, in thousandths of a degree: "61250" reads as 61.25.
    std::string millidegrees;
};

// A chip the way the kernel lays it out: class/hwmon/hwmonN links to the device's folder.
void addChip(const ProcFixture& sys, int index, const std::string& name, const std::vector<Sensor>& sensors) {
    const std::string hwmon = "hwmon" + std::to_string(index);
    const std::string device = "devices/platform/" + name + "." + std::to_string(index) + "/hwmon/" + hwmon;
    sys.write(device + "/name", name + "\n");
    // Raised before use, so the inputs are numbered from temp1 on.
    int n = 0;
    for (const Sensor& sensor : sensors) {
        const std::string temp = device + "/temp" + std::to_string(++n);
        if (!sensor.label.empty()) {
            sys.write(temp + "_label", sensor.label + "\n");
        }
        sys.write(temp + "_input", sensor.millidegrees + "\n");
        // A neighbouring file that must not be taken for a reading; it would show up as 100.0.
        sys.write(temp + "_crit", "100000\n");
    }
    // The target is relative to class/hwmon, so two steps up lead to the root.
    sys.link("class/hwmon/" + hwmon, "../../" + device);
}

void addZone(const ProcFixture& sys, int index, const std::string& type, const std::string& millidegrees) {
    const std::string zone = "class/thermal/thermal_zone" + std::to_string(index);
    sys.write(zone + "/type", type + "\n");
    sys.write(zone + "/temp", millidegrees + "\n");
}

// The tests do not depend on the order of the readings, so the cases list theirs in ascending
// order.
std::vector<double> sorted(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values;
}

} // namespace

TEST(HwmonTemperatureSensors, FindsTheDieSensorsOfEachKindOfMachine) {
    struct Case {
        std::string what;
        void (*build)(const ProcFixture&);
        std::vector<double> readings;
    };
    // The expected values are exact in binary, so the doubles can be compared for equality.
    const Case cases[] = {
        {"AMD with Tdie and Tctl prefers Tdie",
         [](const ProcFixture& sys) {
             addChip(sys, 0, "acpitz", {{"", "27800"}});
             // Only one reading is taken from the chip, although Tctl comes first and is higher.
             addChip(sys, 1, "k10temp", {{"Tctl", "71250"}, {"Tdie", "61250"}, {"Tccd1", "58000"}});
         },
         {61.25}},
        {"AMD with Tctl only",
         [](const ProcFixture& sys) {
             addChip(sys, 2, "k10temp", {{"Tctl", "55500"}, {"Tccd1", "50000"}});
         },
         {55.5}},
        {"AMD through zenpower, two sockets",
         [](const ProcFixture& sys) {
             addChip(sys, 0, "zenpower", {{"Tdie", "48000"}, {"Tctl", "48000"}});
             // Each chip is judged by itself: this one has no Tdie and falls back to Tctl.
             addChip(sys, 1, "zenpower", {{"Tctl", "52000"}});
         },
         {48.0, 52.0}},
        {"Intel packages, not cores",
         [](const ProcFixture& sys) {
             addChip(sys, 0, "nvme", {{"Composite", "39850"}});
             // One chip can hold several packages, and a reading below zero is a valid one:
             // "-2000" gives -2.0.
             addChip(sys, 1, "coretemp",
                     {{"Package id 0", "64000"},
                      {"Core 0", "61000"},
                      {"Core 1", "63000"},
                      {"Package id 1", "-2000"}});
         },
         {-2.0, 64.0}},
        {"no known chip: the x86 package thermal zone",
         [](const ProcFixture& sys) {
             addChip(sys, 0, "acpitz", {{"", "27800"}});
             addZone(sys, 0, "acpitz", "27800");
             // Zones are told apart by their type, not by their number.
             addZone(sys, 1, "x86_pkg_temp", "58000");
             addZone(sys, 2, "INT3400 Thermal", "20000");
         },
         {58.0}},
        {"known chip wins over thermal zones",
         [](const ProcFixture& sys) {
             addChip(sys, 0, "coretemp", {{"Package id 0", "70000"}});
             addZone(sys, 0, "x86_pkg_temp", "58000");
         },
         {70.0}},
        {"only unrelated sensors",
         [](const ProcFixture& sys) {
             addChip(sys, 0, "nvme", {{"Composite", "39850"}});
             addZone(sys, 0, "acpitz", "27800");
         },
         {}},
        {"nothing at all", [](const ProcFixture&) {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcFixture sys;
        c.build(sys);
        // The object is created after the case has built its files.
        EXPECT_EQ(sorted(HwmonTemperatureSensors(sys.root()).dieReadings()), c.readings);
    }
}

TEST(HwmonTemperatureSensors, ReadsFreshValuesFromTheSensorsFoundAtCreation) {
    ProcFixture sys;
    addChip(sys, 0, "k10temp", {{"Tctl", "50000"}});
    const HwmonTemperatureSensors sensors(sys.root());
    EXPECT_EQ(sensors.dieReadings(), std::vector<double>{50.0});

    // Written through the device's folder, to which the link in class/hwmon leads.
    sys.write("devices/platform/k10temp.0/hwmon/hwmon0/temp1_input", "81125\n");
    addChip(sys, 1, "k10temp", {{"Tctl", "60000"}}); // appears later: not seen
    EXPECT_EQ(sensors.dieReadings(), std::vector<double>{81.125});

    sys.write("devices/platform/k10temp.0/hwmon/hwmon0/temp1_input", "\n"); // a failing sensor
    // An input without a number is left out; it does not count as zero degrees.
    EXPECT_TRUE(sensors.dieReadings().empty());
}
