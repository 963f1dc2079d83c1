/*
 * Works out merges, divisions and page orders from sizes, counts and positions alone, touching no
 * file and keeping no state between calls. PlanPageOrder plays the order on a list of original
 * positions while it collects renames. The two results must agree: sorting the pages by name after
 * the renames has to give the sequence in the returned order.
 */
#include "docketeer/workspace/pageops/page_plans.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace docketeer::pageops {

// Type 2 joins along the long edges: two 1000 x 1400 pages go side by side, two 1400 x 1000 pages
// are stacked. The default branch does the opposite for such pairs.
MergeLayout MergeLayoutFor(int mergeType, int wA, int hA, int wB, int hB) {
    switch (mergeType) {
        case 0:
            return MergeLayout::SideBySide;
        case 1:
            return MergeLayout::Stacked;
        case 2:
            return std::max(wA, wB) > std::max(hA, hB) ? MergeLayout::Stacked : MergeLayout::SideBySide;
        default:
            return std::min(wA, wB) < std::min(hA, hB) ? MergeLayout::Stacked : MergeLayout::SideBySide;
    }
}

Split DivideSplitFor(int divideType, int w, int h) {
    switch (divideType) {
        case 0:
            return Split::LeftRight;
        case 1:
            return Split::TopBottom;
        case 2:
            return w > h ? Split::LeftRight : Split::TopBottom;
        default:
            return w < h ? Split::LeftRight : Split::TopBottom;
    }
}

// Right and bottom are exclusive and the halves share the cut, so an odd size loses nothing: width
// 101 gives 0..50 and 50..101.
std::pair<Rect, Rect> Halves(Split split, int w, int h) {
    if (split == Split::LeftRight) return {{0, 0, w / 2, h}, {w / 2, 0, w, h}};
    return {{0, 0, w, h / 2}, {0, h / 2, w, h}};
}

namespace {
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
}  // namespace

std::string MergedExtension(const std::string& extA, const std::string& extB, int bits) {
    // The equality test is case-sensitive, so ".TIF" with ".tif" falls through to ".tif"; two
    // ".png" pages stay ".png".
    std::string ext = extA == extB ? extA : Lower(extA) == ".jpg" || Lower(extB) == ".jpg" ? ".jpg" : ".tif";
    if (bits >= 8 && Lower(ext) == ".tif") return ".jpg";
    return ext;
}

std::string AfterName(const std::string& pageName, int suffix) {
    char buf[16];
    // Zero padding makes text order equal number order, up to suffix 99999.
    std::snprintf(buf, sizeof buf, "-%5.5d", suffix);
    return pageName + buf;
}

std::string EndName(const std::string& endPrefix, int k) { return AfterName(endPrefix, k); }

std::vector<int> MergedPositions(const std::vector<int>& first, FileOption option) {
    std::vector<int> out;
    if (option == FileOption::AppendAtEnd) return out;
    // Needs ascending positions. For pairs starting at 2 and 4, the second result is at 3 when
    // originals go (one page fewer before it) and at 5 when they stay.
    for (int n = 0; n < static_cast<int>(first.size()); ++n)
        out.push_back(option == FileOption::DeleteOriginals ? first[n] - n : first[n] + n);
    return out;
}

std::vector<int> DividedPositions(const std::vector<int>& indices, FileOption option) {
    std::vector<int> out;
    if (option == FileOption::AppendAtEnd) return out;
    int n = 0;
    for (int index : indices) {
        // n counts the halves already placed. Pages 3 and 5 give 3, 4, 6, 7 when originals go and
        // 3, 4, 7, 8 when they stay.
        int at = option == FileOption::DeleteOriginals ? index + n / 2 : index + n;
        out.push_back(at);
        out.push_back(at + 1);
        n += 2;
    }
    return out;
}

OrderPlan PlanPageOrder(OrderMode mode, int count, const std::function<std::string(int)>& pageName,
                        const std::string& endPrefix) {
    OrderPlan plan;
    if (count < 0) count = 0;
    // The list as it changes: list[p] = original position of the item at p.
    std::vector<int> list(count);
    std::iota(list.begin(), list.end(), 0);
    auto moveToEnd = [&](int position, const std::string& name) {
        plan.renames.push_back({list[position], name});
        int item = list[position];
        list.erase(list.begin() + position);
        list.push_back(item);
    };
    switch (mode) {
        case OrderMode::Reverse:
            for (int i = count - 1, k = 1; i >= 0; --i, ++k) plan.renames.push_back({i, EndName(endPrefix, k)});
            std::reverse(list.begin(), list.end());
            plan.keepCaptions = true;
            break;
        case OrderMode::SwapPairs:
            for (int i = 0; i < count / 2; ++i) {
                int j = 2 * i;
                // Positions count from 0 but pageName from 1, so j + 2 names the partner at j + 1.
                // The last page of an odd count has no partner and stays.
                plan.renames.push_back({j, AfterName(pageName(j + 2), 1)});
                std::swap(list[j], list[j + 1]);
            }
            plan.keepCaptions = true;
            break;
        case OrderMode::Interleave: {
            const int h = (count + 1) / 2;
            // Each insertion lands before h + t, so the next page to move is still found there.
            // Five pages become 0, 3, 1, 4, 2.
            for (int t = 0; t < count - h; ++t) {
                int item = list[h + t];
                plan.renames.push_back({item, AfterName(pageName(t + 1), 1)});
                list.erase(list.begin() + h + t);
                list.insert(list.begin() + 2 * t + 1, item);
            }
            break;
        }
        case OrderMode::UndoInterleave:
            // Each removal shifts the rest left, so the next page to pull out is at t, not 2t - 1:
            // five pages become 0, 2, 4, 1, 3.
            for (int t = 1; t <= count / 2; ++t) moveToEnd(t, EndName(endPrefix, t));
            break;
        case OrderMode::Booklet: {
            int k = 1;
            // Running from the back keeps the lower positions valid while pages leave. Four halves
            // become 1, 2, 3, 0.
            for (int i = count / 2 - 1; i >= 0; --i) moveToEnd(2 * i + (i % 2), EndName(endPrefix, k++));
            break;
        }
    }
    plan.order = list;
    return plan;
}

}  // namespace docketeer::pageops
