#pragma once

#include <functional>
#include <utility>

namespace sorv::test {

// Runs its action when the scope ends, also when an assertion returns early.
class ScopeExit {
public:
    explicit ScopeExit(std::function<void()> action) : action_(std::move(action)) {}
    ~ScopeExit() {
        if (action_) {
            action_();
        }
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    std::function<void()> action_;
};

} // namespace sorv::test
