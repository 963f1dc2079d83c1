// Closures posted to the "user-interface thread" wait here until the test
// runs them, as the event loop would.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "docketeer/store/capture/scanner.h"

namespace docketeer::capture::testing {

class UiQueue {
public:
    UiPost Poster() {
        return [this](std::function<void()> f) {
            std::lock_guard lock(m_);
            q_.push_back(std::move(f));
        };
    }
    /// Runs posted closures until `done` or the time is up.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
        for (int waited = 0; waited < timeoutMs; waited += 2) {
            for (;;) {
                std::function<void()> f;
                {
                    std::lock_guard lock(m_);
                    if (q_.empty()) break;
                    f = std::move(q_.front());
                    q_.pop_front();
                }
                f();
            }
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    std::mutex m_;
    std::deque<std::function<void()>> q_;
};

}  // namespace docketeer::capture::testing
