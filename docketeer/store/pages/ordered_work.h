// Page work on a pool of threads whose results the calling thread takes in
// page order: PDF pages rendered and encoded for an import, pages
// recognised for a PDF text layer. The caller places each result (files,
// page list, PDF objects) itself, so the archive model changes on its
// thread only; while it waits for the next result its window stays alive
// through Progress::KeepAlive.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "docketeer/store/pages/progress.h"

namespace docketeer::pages {

/// Cores not busy now: the processor count less the one-minute load
/// average (rounded), at least 1.
int IdleCores();

/// Runs make(worker, i) for i = 0 .. count - 1 on `threads` workers, at
/// most `ahead` results ahead of the one the caller takes next, so a stop
/// wastes little and memory stays bounded. `worker` (0 .. threads - 1)
/// lets each thread keep a state of its own (an open document, an engine).
/// A job that throws gives a default Result. `workerEnd` (may be empty)
/// runs on each worker's thread as it ends, to let go of what the thread
/// kept for its jobs.
template <class Result>
class OrderedWork {
public:
    using Make = std::function<Result(int worker, int item)>;

    OrderedWork(int count, int threads, int ahead, Make make, std::function<void()> workerEnd = {})
        : count_(std::max(0, count)),
          ahead_(std::max(1, ahead)),
          make_(std::move(make)),
          workerEnd_(std::move(workerEnd)),
          results_(count_) {
        threads = std::clamp(threads, 1, std::max(1, count_));
        for (int w = 0; w < threads && count_ > 0; ++w) workers_.emplace_back([this, w] { Work(w); });
    }
    /// Stops handing out jobs, waits for the running ones and drops every
    /// result not taken (their destructors clean up).
    ~OrderedWork() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        room_.notify_all();
        for (std::thread& t : workers_) t.join();
    }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    int Count() const { return count_; }
    /// Hands out no more jobs and waits for the running ones, keeping the
    /// window alive meanwhile (a recognised page can take seconds); the
    /// results not taken are dropped.
    void Finish(Progress* keepAlive) {
        std::unique_lock<std::mutex> lock(m_);
        stop_ = true;
        room_.notify_all();
        while (running_ > 0) {
            if (keepAlive) {
                lock.unlock();
                keepAlive->KeepAlive();
                lock.lock();
                ready_.wait_for(lock, std::chrono::milliseconds(kPollMs));
            } else {
                ready_.wait(lock);
            }
        }
        for (std::optional<Result>& r : results_) r.reset();
    }
    /// The result of the next item in order (0, 1, 2, ...). While it is not
    /// ready, `keepAlive` (may be null) runs every few milliseconds.
    Result Take(Progress* keepAlive) {
        std::unique_lock<std::mutex> lock(m_);
        while (!results_[taken_]) {
            if (keepAlive) {
                lock.unlock();
                keepAlive->KeepAlive();
                lock.lock();
                if (results_[taken_]) break;
                ready_.wait_for(lock, std::chrono::milliseconds(kPollMs));
            } else {
                ready_.wait(lock);
            }
        }
        Result r = std::move(*results_[taken_]);
        results_[taken_].reset();
        ++taken_;
        lock.unlock();
        room_.notify_all();
        return r;
    }

private:
    static constexpr int kPollMs = 5;

    void Work(int w) {
        WorkWhileThereIsAny(w);
        if (workerEnd_) workerEnd_();
    }

    void WorkWhileThereIsAny(int w) {
        for (;;) {
            int item;
            {
                std::unique_lock<std::mutex> lock(m_);
                room_.wait(lock, [&] { return stop_ || next_ >= count_ || next_ < taken_ + ahead_; });
                if (stop_ || next_ >= count_) return;
                item = next_++;
                ++running_;
            }
            Result r = Result();
            try {
                r = make_(w, item);
            } catch (...) {
                r = Result();
            }
            {
                std::lock_guard<std::mutex> g(m_);
                if (!stop_) results_[item] = std::move(r);
                --running_;
            }
            ready_.notify_all();
        }
    }

    const int count_;
    const int ahead_;
    Make make_;
    const std::function<void()> workerEnd_;
    std::mutex m_;
    std::condition_variable room_, ready_;
    std::vector<std::optional<Result>> results_;
    int next_ = 0, taken_ = 0, running_ = 0;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

/// Memory that jobs on several threads share, in units of the caller's
/// (pixels of rendered pages): a job takes its share before it makes the
/// memory and gives it back when the memory is gone, so the shares out at
/// once never pass the whole however many workers there are. A share above
/// the whole is taken as the whole. Taking waits only for shares out, which
/// their jobs give back without waiting on anything.
class SharedBudget {
public:
    explicit SharedBudget(int64_t whole) : whole_(std::max<int64_t>(1, whole)) {}
    SharedBudget(const SharedBudget&) = delete;
    SharedBudget& operator=(const SharedBudget&) = delete;

    /// A share taken, given back when it goes.
    class Share {
    public:
        Share(SharedBudget& budget, int64_t units) : budget_(budget), units_(units) {}
        ~Share() { budget_.Give(units_); }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

    private:
        SharedBudget& budget_;
        int64_t units_;
    };

    /// Waits until `units` fit beside the shares out, then takes them.
    [[nodiscard]] Share Take(int64_t units) {
        units = std::clamp<int64_t>(units, 0, whole_);
        std::unique_lock<std::mutex> lock(m_);
        freed_.wait(lock, [&] { return out_ + units <= whole_; });
        out_ += units;
        return Share(*this, units);
    }

private:
    void Give(int64_t units) {
        {
            std::lock_guard<std::mutex> g(m_);
            out_ -= units;
        }
        freed_.notify_all();
    }

    const int64_t whole_;
    std::mutex m_;
    std::condition_variable freed_;
    int64_t out_ = 0;
};

/// Runs one step that would hold the window's thread too long (encoding a
/// page, writing it into a file) on a thread of its own, while `keepAlive`
/// serves the window; with no window to keep alive (null) it runs here.
/// Its result, or a default one when it throws.
template <class Job>
auto RunAside(Progress* keepAlive, Job job) -> decltype(job()) {
    using Result = decltype(job());
    if (!keepAlive) {
        try {
            return job();
        } catch (...) {
            return Result();
        }
    }
    OrderedWork<Result> one(1, 1, 1, [&](int, int) { return job(); });
    return one.Take(keepAlive);
}

}  // namespace docketeer::pages
