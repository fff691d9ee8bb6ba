#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace sorv::test {

// What the code under test writes to stderr while the object lives; a pipe, which no file size limit cuts
// (gtest's own capture goes through a file).
class CapturedStderr {
public:
    CapturedStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        if (::pipe(pipe_) == 0) {
            ::dup2(pipe_[1], STDERR_FILENO);
            ::close(pipe_[1]);
        }
    }
    ~CapturedStderr() {
        restore();
        ::close(pipe_[0]);
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // Everything said so far; stderr is given back.
    std::string text() {
        restore();
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipe_[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    int pipe_[2] = {-1, -1};
    int saved_ = -1;
};

} // namespace sorv::test
