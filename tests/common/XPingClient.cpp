/*
 * Spawns the client as a child process, then learns everything else about it by reading its log
 * again from the start: pairs of a word and a number, of which the first names the window. The
 * constructor waits for that pair, and the ping methods count the "ping" pairs after it.
 */
#include "common/XPingClient.h"

#include <fstream>
#include <sstream>

namespace sorv::test {

namespace {

// A log that does not exist yet reads as empty text, so the waiting callers just try again.
std::string lines(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

XPingClient::XPingClient(ChildProcesses& children, const std::string& program, const std::string& display,
                         const std::string& folder, bool takesPings) {
    // Counts across all objects in the process, so clients sharing a folder get separate logs.
    static int started = 0;
    log_ = folder + "/ping-client-" + std::to_string(++started) + ".log";
    std::vector<std::string> command{program, display, log_};
    if (!takesPings) {
        command.emplace_back("--no-ping");
    }
    pid = children.spawn(command);
    if (pid == 0) {
        return;
    }
    waitUntil([this] {
        std::istringstream in(lines(log_));
        std::string word;
        std::uint32_t id = 0;
        if (in >> word >> id && word == "window") {
            window = id;
        }
        return window != 0;
    });
}

std::vector<std::uint32_t> XPingClient::stamps() const {
    std::istringstream in(lines(log_));
    std::vector<std::uint32_t> out;
    std::string word;
    std::uint32_t value = 0;
    while (in >> word >> value) {
        if (word == "ping") {
            out.push_back(value);
        }
    }
    return out;
}

int XPingClient::pingsAnswered() const {
    return static_cast<int>(stamps().size());
}

bool XPingClient::waitForPings(int count) const {
    return waitUntil([&] { return pingsAnswered() >= count; });
}

} // namespace sorv::test
