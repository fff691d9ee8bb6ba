#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace sorv {

// Ends its subscription when destroyed; default-constructed it holds nothing.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() {
        if (cancel_) {
            std::exchange(cancel_, {})();
        }
    }

private:
    std::function<void()> cancel_;
};

// A list of callbacks. Callbacks may subscribe or cancel while it emits; a callback cancelled
// during an emission is not called afterwards in that emission.
template <class... Args> class Signal {
public:
    using Callback = std::function<void(const Args&...)>;

    Signal() : state_(std::make_shared<State>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Subscription connect(Callback callback) const {
        const std::uint64_t id = state_->nextId++;
        state_->callbacks.emplace(id, std::make_shared<Callback>(std::move(callback)));
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id] {
            if (auto state = weak.lock()) {
                state->callbacks.erase(id);
            }
        });
    }

    void notify(const Args&... args) const {
        if (state_->callbacks.empty()) {
            return;
        }
        std::vector<std::pair<std::uint64_t, std::weak_ptr<Callback>>> snapshot;
        snapshot.reserve(state_->callbacks.size());
        for (const auto& [id, callback] : state_->callbacks) {
            snapshot.emplace_back(id, callback);
        }
        for (const auto& [id, weak] : snapshot) {
            if (!state_->callbacks.contains(id)) {
                continue;
            }
            if (auto callback = weak.lock()) {
                (*callback)(args...);
            }
        }
    }

    bool empty() const { return state_->callbacks.empty(); }

private:
    struct State {
        std::uint64_t nextId = 0;
        std::map<std::uint64_t, std::shared_ptr<Callback>> callbacks;
    };
    std::shared_ptr<State> state_;
};

// A published value: every assignment notifies, also one that leaves the value unchanged.
// `subscribe` delivers the current value at once and then every assignment.
template <class T> class Observable {
public:
    explicit Observable(T initial = T{}, const Signal<>* objectChanged = nullptr)
        : value_(std::move(initial)), objectChanged_(objectChanged) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return value_; }
    const T& operator()() const { return value_; }

    void set(T value) {
        value_ = std::move(value);
        changed_.notify(value_);
        if (objectChanged_ != nullptr) {
            objectChanged_->notify();
        }
    }
    Observable& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    [[nodiscard]] Subscription subscribe(std::function<void(const T&)> callback) const {
        callback(value_);
        return changed_.connect(std::move(callback));
    }
    // Only later assignments, without the current value.
    [[nodiscard]] Subscription onAssign(std::function<void(const T&)> callback) const {
        return changed_.connect(std::move(callback));
    }

private:
    T value_;
    const Signal<>* objectChanged_;
    Signal<T> changed_;
};

} // namespace sorv
