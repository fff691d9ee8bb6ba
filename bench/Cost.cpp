/*
 * Measures what an external command costs and reduces repeated figures to their median.
 * commandCost looks the program up in PATH, spawns it and waits for its end, taking CPU time from
 * the kernel's accounting and elapsed time from a steady clock.
 */
#include "Cost.h"

#include "platform/linux/CleanChild.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace sorv::bench {

namespace {

// The first executable of that name in PATH.
std::optional<std::string> inPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string candidate = std::string(folders.substr(0, colon)) + "/" + name;
        // "/usr/bin:/bin" first loses 9 characters, leaving "/bin"; with no colon left, the whole
        // rest goes and the loop ends.
        folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
        if (candidate.front() == '/' && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

double milliseconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

} // namespace

bool commandCost(const std::vector<std::string>& command, Cost& cost) {
    // The command must have at least one element.
    const auto program = inPath(command.front());
    if (!program) {
        return false;
    }
    const auto wallStart = std::chrono::steady_clock::now();
    const auto started = platform::spawnCleanChild(*program, command);
    if (!started) {
        return false;
    }
    const pid_t pid = *started;
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, where getrusage would add up all children waited
    // for so far. A signal can interrupt the wait with the child still running, hence the retry.
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    const auto wall = std::chrono::steady_clock::now() - wallStart;
    cost.cpuMs = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    cost.wallMs = std::chrono::duration<double, std::milli>(wall).count();
    // A non-zero exit or death by a signal gives false, though `cost` is already filled by then.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    // Nothing before `middle` is now greater than it, so for an even count the largest of that
    // part is the lower middle value: {4, 1, 3, 2} gives (3 + 2) / 2 = 2.5.
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1) {
        return *middle;
    }
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

} // namespace sorv::bench
