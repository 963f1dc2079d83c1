// The enabling rules of the main window in one pure function. The frame
// recomputes them whenever something they read changes (focus, tree node,
// page selection, page count, clipboard, viewer) and applies the result to
// every menu item, pop-up twin and tool button.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace docketeer::workspace::commands {

enum class Focus { Other, Tree, PageList, BookmarkTree };

/// What the rules read.
struct UiState {
    Focus focus = Focus::Other;
    int nodeLevel = -1;        // selected tree node: -1 none, 0 root, 1 type, 2 folder, 3 file
    int selectedPages = 0;     // selected page-list items
    int pageCount = 0;         // page-list items
    bool viewerShown = false;  // single-page view (MN_VIEW_SINGLE checked)
    bool viewerHasImage = false;
    bool viewerHasSelection = false;  // a selection rectangle in the viewer
    bool clipboardHasFiles = false;
    bool ocrAvailable = false;
    bool templatesExist = false;    // the bookmark template menu has an entry
    bool bookmarkSelected = false;  // the bookmark panel's tree has a selected bookmark
    bool scanRunning = false;       // a scan command runs: its target must stay
    bool jobRunning = false;        // a long job (import, page operation) runs in the window
};

struct ItemState {
    bool enabled = true;
    bool visible = true;
};

/// The computed states, by item name (main items, pop-up twins and tool
/// buttons). Twins and tool buttons follow their main item unless a rule
/// gives them a state of their own; items no rule touches keep their
/// starting state from the command table.
class CommandStates {
public:
    ItemState Get(std::string_view name) const;
    bool Enabled(std::string_view name) const { return Get(name).enabled; }
    bool Visible(std::string_view name) const { return Get(name).visible; }

    void SetEnabled(const std::string& name, bool on) { items_[name].enabled = on; }
    void SetVisible(const std::string& name, bool on) { items_[name].visible = on; }

    /// Del belongs to MN_FILE_DELETE only while it is enabled, so that Del
    /// reaches edit boxes otherwise.
    bool deleteHasShortcut = false;
    /// The bookmark panel's delete item takes Del while its tree has the
    /// focus and a selected bookmark.
    bool bookmarkDeleteHasShortcut = false;

private:
    std::unordered_map<std::string, ItemState> items_;
};

CommandStates ComputeCommandStates(const UiState& s);

/// While a long job runs, every command that changes the archive's files,
/// the tree or the page list, or that leaves the thumbnail view, is off;
/// views, zoom, settings and help stay. Applied last, also over the
/// viewer's own states.
void JobRules(const UiState& s, CommandStates& out);

}  // namespace docketeer::workspace::commands
