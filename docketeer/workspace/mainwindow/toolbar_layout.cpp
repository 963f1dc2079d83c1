/*
 * Lays bars out in one pass with a running pen position, so input order decides both place and
 * row.
 */
#include "docketeer/workspace/mainwindow/toolbar_layout.h"

namespace docketeer::workspace::mainwindow {

std::vector<ToolBarPlace> ArrangeToolBars(const std::vector<ToolBarSlot>& barsInOrder, int clientWidthPx) {
    std::vector<ToolBarPlace> out;
    int x = 0, y = 0;
    bool rowEmpty = true;
    for (const ToolBarSlot& bar : barsInOrder) {
        if (!bar.visible) continue;
        // At width 300, bars of 200, 100 and 50 land at (0,0), (200,0) and (0,36).
        if (!rowEmpty && x + bar.widthPx > clientWidthPx) {
            x = 0;
            y += kToolBarRowStepPx;
        }
        out.push_back({bar.name, x, y});
        x += bar.widthPx;
        rowEmpty = false;
    }
    return out;
}

}  // namespace docketeer::workspace::mainwindow
