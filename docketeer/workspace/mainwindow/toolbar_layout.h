// Tool-bar placement on the strip at the top of the main window.
#pragma once

#include <string>
#include <vector>

namespace docketeer::workspace::mainwindow {

inline constexpr int kToolBarRowStepPx = 36;

struct ToolBarSlot {
    std::string name;
    int widthPx = 0;
    bool visible = true;
};

struct ToolBarPlace {
    std::string name;
    int x = 0;
    int y = 0;
};

/// Places the visible bars left to right from x = 0 on a row at y = 0; a
/// bar that would reach past `clientWidthPx` and is not the first on its
/// row starts a new row kToolBarRowStepPx lower at x = 0. Hidden bars take
/// no place and are not listed.
std::vector<ToolBarPlace> ArrangeToolBars(const std::vector<ToolBarSlot>& barsInOrder, int clientWidthPx);

}  // namespace docketeer::workspace::mainwindow
