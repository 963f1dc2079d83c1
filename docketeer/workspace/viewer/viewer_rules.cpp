/*
 * Turns plain values into what the page viewer may show and do, and keeps no state between calls.
 * Zoom steps and typed zoom text obey one range, so neither can leave it. PageNavigation yields
 * the PageTargets that ApplyViewerStates later reads from the status, next to the image depth,
 * selection and undo flags, to enable or disable each command by name.
 */
#include "docketeer/workspace/viewer/viewer_rules.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "docketeer/store/database/connection.h"

namespace docketeer::workspace::viewer {

// Doubles, then stops at the limit: 6000 would give 12000 and so answers 10000.
double ZoomIn(double zoom) {
    const double z = zoom * 2;
    return z <= kMaxZoom ? z : kMaxZoom;
}

double ZoomOut(double zoom) {
    const double z = zoom / 2;
    return z >= kMinZoom ? z : kMinZoom;
}

std::string ZoomText(double zoom) {
    // nearbyint rounds an exact half to the even integer.
    return std::to_string(static_cast<long long>(std::nearbyint(zoom))) + "%";
}

std::optional<double> ParseZoomText(const std::string& text) {
    // Without a "%" find gives npos and substr keeps the whole text; "150 % x" is read as 150.
    const std::string s = database::TrimControl(text.substr(0, text.find('%')));
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The number must reach the end of the text, so "12x" is refused. strtod also accepts "nan",
    // which would pass both range comparisons below, hence isfinite.
    if (end == s.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    if (v < kMinZoom || v > kMaxZoom) return std::nullopt;
    return v;
}

double ActualSizeZoom(int screenDpi, int& xDpi, int& yDpi) {
    // Only xDpi is tested, but both values are replaced. This also keeps zero out of the division.
    // On a 96 dpi screen a 300 dpi page gives 32.
    if (xDpi < 10) {
        xDpi = 300;
        yDpi = 300;
    }
    return std::nearbyint(screenDpi * 100.0 / xDpi);
}

PageTargets PageNavigation(int n, int page, const std::function<const std::string&(int)>& fileNameOf) {
    PageTargets t;
    if (page < 0 || page >= n) return t;
    const std::string& name = fileNameOf(page);
    // The range is tested before fileNameOf is called, so the callback gets no index outside the
    // list. `name` stays a reference meanwhile, so the callback must not reuse one buffer for its
    // answers.
    auto same = [&](int i) { return i >= 0 && i < n && fileNameOf(i) == name; };
    if (same(page - 1)) t.previous = page - 1;
    if (same(page + 1)) t.next = page + 1;
    // For files A A A B and page 1, first and previous are 0, next and last are 2.
    int first = page;
    while (same(first - 1)) --first;
    int last = page;
    while (same(last + 1)) ++last;
    if (first != page) t.first = first;
    if (last != page) t.last = last;
    return t;
}

namespace {
void SetAll(commands::CommandStates& out, std::initializer_list<const char*> names, bool on) {
    for (const char* n : names) out.SetEnabled(n, on);
}
}  // namespace

void ApplyViewerStates(const ViewerStatus& v, commands::CommandStates& out) {
    const bool page = v.shown && v.pageIndex >= 0;
    if (v.shown) {
        if (page && v.hasImage) {
            // Depth 8 allows both brightness and text effects; depth 1 only text effects, depth 24
            // only brightness and red letterhead.
            const bool bright = v.bitCount >= 8;
            const bool text = v.bitCount <= 8;
            out.SetEnabled("MN_IMAGE_BRIGHTCONTRAST", bright);
            out.SetEnabled("MN_IMAGE_TEXT", text);
            out.SetEnabled("MN_IMAGE_REDHEAD", !text);
        } else {
            SetAll(out, {"MN_IMAGE_BRIGHTCONTRAST", "MN_IMAGE_TEXT", "MN_IMAGE_REDHEAD"}, false);
        }
        // The button copies the menu item's state, so the item must be set first.
        out.SetEnabled("btnBrightContrast", out.Enabled("MN_IMAGE_BRIGHTCONTRAST"));
        SetAll(out, {"MN_IMAGE_CROP", "MN_IMAGE_CLEARINSIDE", "MN_IMAGE_CLEAROUTSIDE"}, page && v.hasSelection);
    } else {
        out.SetEnabled("MN_IMAGE_BRIGHTCONTRAST", false);
        out.SetEnabled("btnBrightContrast", false);
    }
    out.SetEnabled("MN_NAVIGATION_PREVIOUSPAGE", page && v.pages.previous >= 0);
    // PageNavigation sets `previous` exactly when `first` differs from the page, so one test
    // serves both commands.
    out.SetEnabled("MN_NAVIGATION_FIRSTPAGE", page && v.pages.previous >= 0);
    out.SetEnabled("MN_NAVIGATION_NEXTPAGE", page && v.pages.next >= 0);
    out.SetEnabled("MN_NAVIGATION_LASTPAGE", page && v.pages.next >= 0);
    const bool file = v.shown && v.fileNode >= 0;
    out.SetEnabled("MN_NAVIGATION_PREVIOUSFILE", file && v.hasPreviousFile);
    out.SetEnabled("MN_NAVIGATION_FIRSTFILE", file && v.hasPreviousFile);
    out.SetEnabled("MN_NAVIGATION_NEXTFILE", file && v.hasNextFile);
    out.SetEnabled("MN_NAVIGATION_LASTFILE", file && v.hasNextFile);
    SetAll(
        out,
        {"MN_ZOOM_IN", "MN_ZOOM_OUT", "MN_ZOOM_FITWIDTH", "MN_ZOOM_FITHEIGHT", "MN_ZOOM_BESTFIT", "MN_ZOOM_ACTUALSIZE",
         "MN_ZOOM_25", "MN_ZOOM_50", "MN_ZOOM_75", "MN_ZOOM_100", "MN_ZOOM_200", "MN_ZOOM_400"},
        page);
    // The select tool works on the viewer's page only; selecting pages is
    // the list's.
    out.SetEnabled("MN_VIEW_SELECT", v.shown);
    if (v.shown) SetAll(out, {"MN_EDIT_SELECTALL", "MN_EDIT_INVERTSELECTION"}, false);
    out.SetEnabled("MN_EDIT_UNDO", page && v.undoEnabled);
    out.SetEnabled("MN_EDIT_RELOAD", page && v.reloadEnabled);
}

}  // namespace docketeer::workspace::viewer
