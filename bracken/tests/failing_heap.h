// Fault injection for the C runtime's heap: the allocations one module makes
// through its imports (operator new, containers, strings and the exception
// path all end in them) are counted and fail on demand.
#pragma once

#include <windows.h>

#include <functional>

namespace bracken::testing {

/// Routes the imported malloc, calloc and realloc of `module` through a
/// counter while it lives; one at a time.
class FailingHeap {
public:
    explicit FailingHeap(HMODULE module);
    ~FailingHeap();
    FailingHeap(const FailingHeap&) = delete;
    FailingHeap& operator=(const FailingHeap&) = delete;

    /// True when the module's allocations go through the counter.
    bool routed() const { return routed_; }
    /// Restarts the count; the `n`th allocation from now fails, and with
    /// `onward` every later one too.
    void FailAt(long n, bool onward = false);
    /// Lets every allocation through again.
    void Stop();
    /// Allocations asked for since FailAt.
    long count() const;
    /// True when one was refused since FailAt.
    bool refused() const;

private:
    HMODULE module_;
    bool routed_ = false;
};

/// Runs `attempt` with the nth allocation of `heap` failing, for n = 1, 2,
/// ..., until an attempt meets no failure; `check` follows each attempt,
/// with every allocation allowed again, and is told n. `prepare`, when
/// given, runs before each attempt with every allocation allowed.
void SweepAllocations(FailingHeap& heap, const std::function<void()>& attempt, const std::function<void(long)>& check,
                      const std::function<void()>& prepare = {});

/// As SweepAllocations, with every allocation failing from the nth on:
/// memory that has run out for good.
void ExhaustFromEachAllocation(FailingHeap& heap, const std::function<void()>& attempt,
                               const std::function<void(long)>& check);

}  // namespace bracken::testing
