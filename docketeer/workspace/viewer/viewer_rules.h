// The viewer's pure rules: zoom steps and the zoom box's text, actual size,
// page navigation inside the shown file, and the command states that follow
// the shown page.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "docketeer/workspace/commands/command_states.h"

namespace docketeer::workspace::viewer {

/// The view's zoom range, in percent.
inline constexpr double kMinZoom = 2.0;
inline constexpr double kMaxZoom = 10000.0;
inline constexpr int kNeutralBrightness = 255;
inline constexpr int kNeutralContrast = 100;

double ZoomIn(double zoom);
double ZoomOut(double zoom);
/// The zoom rounded to the nearest integer (an exact half to the even one)
/// followed by "%".
std::string ZoomText(double zoom);
/// The zoom box's text up to its first "%", trimmed, as a number; none
/// when it is not a number or lies outside the view's zoom range.
std::optional<double> ParseZoomText(const std::string& text);
/// Actual size: screen pixels per inch * 100 / page dpi, rounded. A page
/// below 10 dpi counts as 300 dpi (and `dpi` is set so: the page is later
/// written with it).
double ActualSizeZoom(int screenDpi, int& xDpi, int& yDpi);

/// Targets of the four page buttons in a list of `count` items whose items
/// carry the names of their files (`fileNameOf`): -1 where the button does
/// nothing. Pages of one file are adjacent; navigation never leaves the
/// file, and only the shown file's items are looked at.
struct PageTargets {
    int first = -1, previous = -1, next = -1, last = -1;
};
PageTargets PageNavigation(int count, int pageIndex, const std::function<const std::string&(int item)>& fileNameOf);

/// What the viewer's command states read.
struct ViewerStatus {
    bool shown = false;     // single-page view
    int pageIndex = -1;     // -1: no page
    bool hasImage = false;  // the page could be read
    int bitCount = 0;       // of the shown image
    bool hasSelection = false;
    bool undoEnabled = false;
    bool reloadEnabled = false;
    PageTargets pages;
    // File navigation of the shown file's node (-1 none).
    int fileNode = -1;
    bool hasPreviousFile = false, hasNextFile = false;
};

/// Sets the viewer's items: brightness/contrast, text effects and red
/// letterhead by depth, crop and clears by the selection, page and file
/// navigation, zoom, undo and reload.
void ApplyViewerStates(const ViewerStatus& v, commands::CommandStates& out);

}  // namespace docketeer::workspace::viewer
