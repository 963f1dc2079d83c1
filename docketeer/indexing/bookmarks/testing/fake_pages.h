// The page list as the bookmark panel sees it, for tests.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "docketeer/indexing/bookmarks/bookmark_panel.h"

namespace docketeer::bookmarks::testing {

/// `n` pages numbered from 1, none selected, named as the archive names
/// them; records the state images and captions the panel sets.
class FakePages : public PageListAccess {
public:
    explicit FakePages(int n) : state(n, 0), caption(n), selected(n, false) {}
    int Count() const override { return static_cast<int>(state.size()); }
    bool ShowsOneFile() const override { return showsOneFile; }
    std::vector<int> SelectedIndices() const override {
        std::vector<int> out;
        for (int i = 0; i < Count(); ++i)
            if (selected[i]) out.push_back(i);
        return out;
    }
    void ClearSelection() override { std::fill(selected.begin(), selected.end(), false); }
    void SelectOnly(int index, bool) override {
        ClearSelection();
        selected[index] = true;
    }
    void SetStateImage(int index, int image) override { state[index] = image; }
    std::string PageNumberText(int index) const override { return std::to_string(index + 1); }
    void SetCaption(int index, const std::string& c) override { caption[index] = c; }
    bool SinglePageView() const override { return false; }
    std::string PageFileName(int number) const override {
        char buf[16];
        std::snprintf(buf, sizeof buf, "P%07d", number);
        return buf;
    }
    // Pages carrying the range mark, from 1.
    std::vector<int> Marked() const {
        std::vector<int> out;
        for (int i = 0; i < Count(); ++i)
            if (state[i] == kStateRange) out.push_back(i + 1);
        return out;
    }
    bool showsOneFile = true;
    std::vector<int> state;
    std::vector<std::string> caption;
    std::vector<bool> selected;
};

}  // namespace docketeer::bookmarks::testing
