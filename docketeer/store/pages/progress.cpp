#include "docketeer/store/pages/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace docketeer::pages {

namespace {
// The pace is that of the latest units: at least this many, over at least
// this long.
constexpr int kPaceUnits = 8;
constexpr int64_t kPaceSpanMs = 1000;
// Fewer units than this tell nothing yet.
constexpr int kLeastUnits = 3;

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

TimeLeft::TimeLeft(Clock clock) : clock_(clock ? std::move(clock) : Clock(SteadyMs)) {}

void TimeLeft::Start() {
    marks_.clear();
    marks_.push_back({0, clock_()});
}

void TimeLeft::Done(int done) {
    if (marks_.empty()) Start();
    if (done <= marks_.back().done) return;
    marks_.push_back({done, clock_()});
    // Older marks go once the rest still hold enough units over enough time.
    while (marks_.size() > 2 && marks_.back().done - marks_[1].done >= kPaceUnits &&
           marks_.back().atMs - marks_[1].atMs >= kPaceSpanMs)
        marks_.pop_front();
}

std::optional<int64_t> TimeLeft::LeftMs(int total) const {
    if (marks_.size() < 2) return std::nullopt;
    const Mark& first = marks_.front();
    const Mark& last = marks_.back();
    const int64_t now = std::max(clock_(), last.atMs);
    if (last.done < kLeastUnits || now - first.atMs < kPaceSpanMs) return std::nullopt;
    if (last.done >= total) return 0;
    const int units = last.done - first.done;
    // Per unit: the latest units' pace, or the pace as if the unit under way
    // ended now, whichever is slower.
    const double pace = std::max(static_cast<double>(last.atMs - first.atMs) / units,
                                 static_cast<double>(now - first.atMs) / (units + 1));
    const int64_t left = static_cast<int64_t>(pace * (total - last.done)) - (now - last.atMs);
    return std::max<int64_t>(left, 0);
}

std::string ProgressText(const std::string& what, int done, int total, std::optional<int64_t> leftMs, bool atLeast) {
    std::string text = what;
    if (total > 0) {
        const int at = std::min(done + 1, total);
        text += (text.empty() ? "" : "：") + std::string("第 ") + std::to_string(at) + "/" + (atLeast ? "至少 " : "") +
                std::to_string(total) + " 页";
    }
    if (!atLeast && leftMs && done < total) {
        const int64_t leftSec = (*leftMs + 999) / 1000;
        char buf[48];
        if (leftSec >= 60)
            std::snprintf(buf, sizeof buf, "，约剩 %lld 分 %02lld 秒", static_cast<long long>(leftSec / 60),
                          static_cast<long long>(leftSec % 60));
        else
            std::snprintf(buf, sizeof buf, "，约剩 %lld 秒", static_cast<long long>(leftSec));
        text += buf;
    }
    return text;
}

}  // namespace docketeer::pages
