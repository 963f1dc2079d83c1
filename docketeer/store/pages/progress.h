// A progress bar as long operations drive it; the GUI binds a real bar.
// A long job also keeps its window alive through it and learns from it
// when the operator asked it to stop.
#pragma once

#include <cstdint>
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
    /// Lets the window handle what has come in (repaints, clicks, the stop
    /// button) and returns at once. A job calls it between pages and while
    /// it waits for its worker threads; the window's thread only.
    virtual void KeepAlive() {}
    /// True once the operator asked the job to stop. The job ends at its
    /// next page boundary with everything stored so far whole.
    virtual bool StopRequested() const { return false; }
};

/// The text beside a job's bar: "导入 a.pdf：第 3/300 页", and the time
/// left ("，约剩 1 分 05 秒") once a unit is done and a second has passed.
std::string ProgressText(const std::string& what, int done, int total, int64_t elapsedMs);

/// True when the job asked to stop (no progress: never).
inline bool Stopped(const Progress* p) { return p != nullptr && p->StopRequested(); }

}  // namespace docketeer::pages
