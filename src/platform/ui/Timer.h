#pragma once
// A timer of the main thread: OnTimer runs there every Interval milliseconds while Enabled.
// Created and switched on the main thread; a worker thread hands the switching over with
// Application::Queue.
#include <cstdint>
#include <functional>
#include <memory>

namespace ui {

class Timer {
public:
    explicit Timer(uint32_t interval = 1000, bool enabled = false);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool Enabled() const;
    // Switching it on starts the count from now; switching an enabled timer on changes nothing.
    void SetEnabled(bool enabled);
    uint32_t Interval() const;
    // Starts the count again; 0 stops the ticks.
    void SetInterval(uint32_t interval);

    std::function<void()> OnTimer;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

}  // namespace ui
