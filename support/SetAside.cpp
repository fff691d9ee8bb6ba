#include "support/SetAside.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sorv::setAside {

namespace {

void say(const std::string& line) {
    // One write, so that lines of other threads do not cut into it.
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

std::string asideName(std::string_view name) {
    return std::string(name) + std::string(suffix);
}

bool file(const std::string& path, std::string_view reason) {
    const std::string aside = asideName(path);
    // rename() replaces an older aside file in one step.
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        const int error = errno;
        say("sorv: " + path + " cannot be used (" + std::string(reason) +
            ") and could not be set aside: " + std::strerror(error));
        return false;
    }
    report(path, aside, reason);
    return true;
}

void report(std::string_view what, std::string_view aside, std::string_view reason) {
    say("sorv: " + std::string(what) + " cannot be used (" + std::string(reason) + "); it is kept as " +
        std::string(aside));
}

} // namespace sorv::setAside
