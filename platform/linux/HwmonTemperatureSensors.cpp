/*
 * Finds the sysfs files that hold the CPU's die temperature and reads them on demand. The
 * constructor does the searching, first among the hwmon chips, then among the thermal zones if
 * those gave nothing, and keeps only the paths. dieReadings() then opens just those files, so a
 * sensor that appears after construction is not picked up.
 */
#include "platform/linux/HwmonTemperatureSensors.h"

#include "platform/linux/ProcFiles.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>

namespace sorv::platform {

namespace {

namespace fs = std::filesystem;

// The entries of a folder whose names begin with the prefix, in name order; empty when unreadable.
std::vector<fs::path> entriesStartingWith(const fs::path& folder, std::string_view prefix) {
    std::vector<fs::path> found;
    // With an error code the iteration does not throw: a missing folder gives an empty list, and a
    // failure midway ends it with what was found.
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(prefix)) {
            found.push_back(it->path());
        }
    }
    // Natural order, so that temp2 comes before temp10.
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        const std::string x = a.filename().string();
        const std::string y = b.filename().string();
        // Shorter names first, then by text. This gives numeric order because the compared names
        // differ only in their number: "temp2_label" has 11 characters, "temp10_label" 12.
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    return found;
}

// An unreadable file reads as empty, which matches none of the names and labels looked for here.
std::string textOf(const fs::path& file) {
    return procfiles::readTrimmed(file.string()).value_or("");
}

// The input files of a chip's sensors whose labels pass the test, as "tempN_input" beside "tempN_label".
template <class Test> std::vector<std::string> labelledInputs(const fs::path& chip, Test test) {
    std::vector<std::string> inputs;
    for (const fs::path& label : entriesStartingWith(chip, "temp")) {
        std::string name = label.filename().string();
        if (!name.ends_with("_label") || !test(textOf(label))) {
            continue;
        }
        // Only the suffix changes: "temp1_label" becomes "temp1_input".
        name.replace(name.size() - std::string_view("_label").size(), std::string::npos, "_input");
        inputs.push_back((chip / name).string());
    }
    return inputs;
}

// Chips are recognised by their name file, as the number in hwmonN says nothing about the chip.
std::vector<std::string> hwmonInputs(const fs::path& sysfs) {
    std::vector<std::string> inputs;
    for (const fs::path& chip : entriesStartingWith(sysfs / "class" / "hwmon", "hwmon")) {
        const std::string name = textOf(chip / "name");
        if (name == "k10temp" || name == "zenpower") {
            // Tctl carries an offset on some models; Tdie, where present, is the die itself.
            auto chosen = labelledInputs(chip, [](const std::string& label) { return label == "Tdie"; });
            // Decided for each chip, so one that has Tdie never adds its Tctl as well.
            if (chosen.empty()) {
                chosen = labelledInputs(chip, [](const std::string& label) { return label == "Tctl"; });
            }
            inputs.insert(inputs.end(), chosen.begin(), chosen.end());
        } else if (name == "coretemp") {
            // The prefix admits every package, "Package id 0" as well as "Package id 1", and
            // leaves out the single cores.
            const auto packages = labelledInputs(
                chip, [](const std::string& label) { return label.starts_with("Package id "); });
            inputs.insert(inputs.end(), packages.begin(), packages.end());
        }
    }
    return inputs;
}

std::vector<std::string> thermalZoneInputs(const fs::path& sysfs) {
    std::vector<std::string> inputs;
    for (const fs::path& zone : entriesStartingWith(sysfs / "class" / "thermal", "thermal_zone")) {
        if (textOf(zone / "type") == "x86_pkg_temp") {
            inputs.push_back((zone / "temp").string());
        }
    }
    return inputs;
}

} // namespace

HwmonTemperatureSensors::HwmonTemperatureSensors(std::string sysfsRoot) {
    const fs::path sysfs(sysfsRoot);
    inputs_ = hwmonInputs(sysfs);
    // Zones are only a fallback, so a package is not reported by both interfaces at once.
    if (inputs_.empty()) {
        inputs_ = thermalZoneInputs(sysfs);
    }
}

// A sensor that cannot be read or parsed is left out, so the result may be shorter than inputs_
// and a position in it does not identify a sensor.
std::vector<double> HwmonTemperatureSensors::dieReadings() const {
    std::vector<double> readings;
    readings.reserve(inputs_.size());
    for (const std::string& input : inputs_) {
        char buffer[32];
        const auto text = procfiles::readOnce(input.c_str(), buffer, sizeof buffer);
        if (!text) {
            continue;
        }
        long millidegrees = 0;
        const char* first = text->data();
        const char* last = first + text->size();
        const auto [end, error] = std::from_chars(first, last, millidegrees);
        // Parsing stops at the newline: "45250\n" gives 45250, thus 45.25 degrees. A number too
        // large for long is skipped.
        if (error == std::errc() && end != first) {
            readings.push_back(static_cast<double>(millidegrees) / 1000.0);
        }
    }
    return readings;
}

} // namespace sorv::platform
