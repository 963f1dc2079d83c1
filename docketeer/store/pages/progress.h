// A progress bar as long operations drive it; the GUI binds a real bar.
// A long job also keeps its window alive through it and learns from it
// when the operator asked it to stop.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace docketeer::pages {

class Progress {
public:
    virtual ~Progress() = default;
    /// Minimum 0, position 0, step 1, the given maximum.
    virtual void Reset(int maximum) = 0;
    virtual void SetMaximum(int maximum) = 0;
    virtual void Step() = 0;
    /// Shows and repaints the bar.
    virtual void Show() = 0;
    virtual void Hide() = 0;

    /// What the job works on now, in the operator's words ("导入 a.pdf");
    /// the bar adds the page it is at and, once known, the time left.
    virtual void SetText(const std::string& /*what*/) {}
    /// True while the maximum counts only what the job knows so far (files
    /// not yet opened counted as one page each): the total is a least one.
    /// Reset ends it.
    virtual void SetMoreToCome(bool /*more*/) {}
    /// Lets the window handle what has come in (repaints, clicks, the stop
    /// button) and returns at once. A job calls it between pages and while
    /// it waits for its worker threads; the window's thread only.
    virtual void KeepAlive() {}
    /// True once the operator asked the job to stop. The job ends at its
    /// next page boundary with everything stored so far whole.
    virtual bool StopRequested() const { return false; }
};

/// The time a job has left, from the pace of its latest units rather than
/// from its start: a job whose first pages were cheap (blank, or read
/// already) would otherwise promise seconds for minutes of work. The unit
/// under way counts as well, as taking at least as long as it has so far.
class TimeLeft {
public:
    /// Milliseconds from any fixed point; a steady clock when none.
    using Clock = std::function<int64_t()>;
    explicit TimeLeft(Clock clock = {});

    /// The job starts with no unit done.
    void Start();
    /// `done` units are finished now.
    void Done(int done);
    /// Milliseconds left until `total` units are done; none while the pace
    /// cannot be told yet (too few units done, or less than a second gone).
    std::optional<int64_t> LeftMs(int total) const;

private:
    struct Mark {
        int done;
        int64_t atMs;
    };
    Clock clock_;
    std::deque<Mark> marks_;  // the latest units, oldest first
};

/// The text beside a job's bar: "导入 a.pdf：第 3/300 页", and the time
/// left ("，约剩 1 分 05 秒") when it is known. With `atLeast` the total is a
/// least count ("第 3/至少 40 页") and no time is told.
std::string ProgressText(const std::string& what, int done, int total, std::optional<int64_t> leftMs,
                         bool atLeast = false);

/// True when the job asked to stop (no progress: never).
inline bool Stopped(const Progress* p) { return p != nullptr && p->StopRequested(); }

}  // namespace docketeer::pages
