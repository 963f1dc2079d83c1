#include "docketeer/store/pages/progress.h"

#include <algorithm>
#include <cstdio>

namespace docketeer::pages {

namespace {
constexpr int64_t kEstimateAfterMs = 1000;
}

std::string ProgressText(const std::string& what, int done, int total, int64_t elapsedMs) {
    std::string text = what;
    if (total > 0) {
        const int at = std::min(done + 1, total);
        text +=
            (text.empty() ? "" : "：") + std::string("第 ") + std::to_string(at) + "/" + std::to_string(total) + " 页";
    }
    if (done > 0 && done < total && elapsedMs >= kEstimateAfterMs) {
        const int64_t leftSec = (elapsedMs * (total - done) / done + 999) / 1000;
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
