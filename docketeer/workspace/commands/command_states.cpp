/*
 * Works out from one UiState snapshot which menu items, pop-up items and tool buttons are enabled
 * and visible. ComputeCommandStates starts from an empty CommandStates and runs the rule functions
 * over it in a fixed order, so a later rule overwrites an earlier one. Items that no rule has
 * written are resolved when asked for: Get falls back to the command table, which lets a twin or
 * tool button show its main item's state.
 */
#include "docketeer/workspace/commands/command_states.h"

#include <initializer_list>

#include "docketeer/workspace/commands/command_table.h"

namespace docketeer::workspace::commands {

// An entry written by a rule wins whole: a field that no rule set is true there, not the table's
// starting state. FindCommand must come before the twin lookup, because PMN_FILE_FIELDDEFINE is
// listed as its own twin and would recurse forever. btn_Cut gets as far as the last lookup and
// returns the state of MN_EDIT_CUT; an unknown name counts as enabled and visible.
ItemState CommandStates::Get(std::string_view name) const {
    if (auto it = items_.find(std::string(name)); it != items_.end()) return it->second;
    if (const CommandDef* c = FindCommand(name)) return {(c->flags & kStartsDisabled) == 0, (c->flags & kHidden) == 0};
    if (const CommandDef* c = CommandOfTwin(name)) return Get(c->name);
    if (const ToolButtonDef* b = FindToolButton(name)) return Get(b->command);
    return {};
}

namespace {

void SetAll(CommandStates& out, std::initializer_list<const char*> names, bool on) {
    for (const char* n : names) out.SetEnabled(n, on);
}

// Tree selection: what may be created, imported, scanned and which
// file-only commands apply.
void TreeRules(const UiState& s, CommandStates& out) {
    const bool type = s.nodeLevel == 1, folder = s.nodeLevel == 2, file = s.nodeLevel == 3;
    out.SetVisible("PMN_FILE_FIELDDEFINE", type);
    SetAll(out, {"MN_SCANNER_APPENDSCAN", "MN_FILE_IMPORT", "MN_FILE_AppendImport"}, folder || file);
    out.SetEnabled("MN_FILE_NewFolder", type || folder);
    out.SetEnabled("MN_FILE_NewFile", folder || file);
    out.SetEnabled("MN_EDIT_MERGEFILETO", file);
    out.SetVisible("PMN_EDIT_MERGEFILETO", file);
    SetAll(out,
           {"MN_EDIT_MAKEBOOK", "MN_EDIT_ORDER", "MN_EDIT_ADDBOOKMARK", "MN_EDIT_ADDBOOKMARKAS",
            "MN_EDIT_ADDCHILDBOOKMARK", "MN_EDIT_ADDCHILDBOOKMARKAS"},
           file);
    out.SetEnabled("MN_ExportTemplate", file && s.templatesExist);
}

// Page selection and page count.
void PageRules(const UiState& s, CommandStates& out) {
    const int n = s.selectedPages;
    const bool any = n > 0;
    // Needs an even count of two or more: 4 pages turn it on, 3 do not, and n > 1 keeps out 0,
    // which is even as well.
    out.SetEnabled("MN_IMAGE_MERGE", n > 1 && n % 2 == 0);
    SetAll(out,
           {"MN_EDIT_CUT",
            "MN_EDIT_COPY",
            "MN_EDIT_COPYPAGETO",
            "MN_EDIT_MOVEPAGETO",
            "MN_FILE_EMAIL",
            "MN_IMAGE_INVERSE",
            "MN_IMAGE_MIRROR",
            "MN_IMAGE_FLIP",
            "MN_IMAGE_ROTATE",
            "MN_IMAGE_ROTATE_L90",
            "MN_IMAGE_ROTATE_R90",
            "MN_IMAGE_ROTATE_180",
            "MN_IMAGE_ROTATE_CUSTOM",
            "MN_IMAGE_AUTOCROP",
            "MN_IMAGE_DESKEW",
            "MN_IMAGE_DESPECLE",
            "MN_IMAGE_REMOVEBLACKBORDER",
            "MN_IMAGE_REMOVEHOLE",
            "MN_IMAGE_DIVIDE",
            "MN_IMAGE_BEIJING"},
           any);
    out.SetEnabled("MN_IMAGE_AUTOROTATE", any && s.ocrAvailable);
    // In the single-page view the viewer decides these from its page.
    const bool redheadAndText = s.viewerShown ? s.viewerHasImage : any;
    SetAll(out, {"MN_IMAGE_REDHEAD", "MN_IMAGE_TEXT"}, redheadAndText);
    SetAll(out, {"MN_FILE_InsertImport", "MN_SCANNER_INSERTSCAN", "MN_SCANNER_REPLACESCAN"}, n == 1);

    out.SetEnabled("MN_FILE_PRINT", s.pageCount > 0);
    out.SetEnabled("MN_IMAGE_SEARCHBLANKPAGE", s.pageCount > 0 && !s.viewerShown);
}

// The idle rules: clipboard, focus and viewer.
void IdleRules(const UiState& s, CommandStates& out) {
    const bool appendScan = s.nodeLevel == 2 || s.nodeLevel == 3;
    out.SetEnabled("MN_EDIT_PASTE", appendScan && s.clipboardHasFiles);

    // One of three targets is enough; the single-page view counts whatever has the focus. Level 0
    // is the root and -1 no node, so neither can be deleted.
    const bool del = (s.focus == Focus::Tree && s.nodeLevel > 0) ||
                     (s.focus == Focus::PageList && s.selectedPages > 0) || (s.viewerShown && s.viewerHasImage);
    out.SetEnabled("MN_FILE_DELETE", del);
    out.deleteHasShortcut = del;
    out.bookmarkDeleteHasShortcut = s.focus == Focus::BookmarkTree && s.bookmarkSelected;

    // The table starts this item disabled; this line turns it on whatever is selected.
    out.SetEnabled("MN_FILE_PROPERTIES", true);
    out.SetEnabled("MN_FILE_RENAME", s.focus == Focus::Tree && s.nodeLevel > 0);
    out.SetEnabled("MN_FILE_EXPORT", appendScan);

    // The viewer's selection rectangle enables crop and the two clears.
    const bool area = s.viewerShown && s.viewerHasSelection;
    SetAll(out, {"MN_IMAGE_CROP", "MN_IMAGE_CLEARINSIDE", "MN_IMAGE_CLEAROUTSIDE"}, area);
}

// While a scan command runs, nothing may delete, move or rename the file or
// pages it places into, no second scan starts, and the device it scans with
// stays chosen.
void ScanRules(const UiState& s, CommandStates& out) {
    if (!s.scanRunning) return;
    SetAll(out,
           {"MN_FILE_DELETE", "MN_FILE_RENAME", "MN_EDIT_CUT", "MN_EDIT_MOVEPAGETO", "MN_EDIT_MERGEFILETO",
            "MN_EDIT_ORDER", "MN_EDIT_MAKEBOOK", "MN_IMAGE_MERGE", "MN_IMAGE_DIVIDE", "MN_SCANNER_APPENDSCAN",
            "MN_SCANNER_INSERTSCAN", "MN_SCANNER_REPLACESCAN", "MN_FILE_InsertImport", "MN_SCANNER_SELECTSCANNER"},
           false);
    // IdleRules set this flag before MN_FILE_DELETE was turned off here, so it has to be cleared
    // separately.
    out.deleteHasShortcut = false;
}

}  // namespace

void JobRules(const UiState& s, CommandStates& out) {
    if (!s.jobRunning) return;
    for (const CommandDef& c : Commands()) {
        const bool changes = c.owner == Owner::Tree || c.owner == Owner::PageList || c.owner == Owner::PageImage ||
                             c.owner == Owner::PageOps || c.owner == Owner::Bookmarks;
        const std::string_view name = c.name;
        const bool leavesList = name == "MN_VIEW_SINGLE" || name == "MN_EDIT_UNDO" || name == "MN_EDIT_RELOAD" ||
                                name.rfind("MN_NAVIGATION_", 0) == 0;
        if (changes || leavesList) {
            out.SetEnabled(c.name, false);
            // Twins need their own write, since ListPopupRules has given some of them entries that
            // no longer follow the main item.
            for (const char* twin : c.twins)
                if (*twin) out.SetEnabled(twin, false);
        }
    }
    // A submenu (and the tool button that opens it) whose items are all off is off.
    for (const CommandDef& m : Commands()) {
        // The loop above passes over menus, whose owner is Menu. Submenus in the table hold no
        // further submenus, so one pass is enough. MN_FILE_New goes off because its three children
        // did; MN_EDIT_ADDBOOKMARKAS has no child rows and goes off too.
        if (m.owner != Owner::Menu || !*m.parent) continue;
        bool anyOn = false;
        for (const CommandDef& c : Commands())
            if (std::string_view(c.parent) == m.name && out.Enabled(c.name)) anyOn = true;
        if (!anyOn) out.SetEnabled(m.name, false);
    }
    out.deleteHasShortcut = false;
    out.bookmarkDeleteHasShortcut = false;
}

namespace {

// The page-list pop-up shows cut, copy and delete or paste, and the scan
// items that apply.
void ListPopupRules(const CommandStates& main, CommandStates& out) {
    // Cut being enabled stands for "pages are selected and no scan runs", and decides for copy and
    // delete as well.
    const bool cut = main.Enabled("MN_EDIT_CUT");
    for (const char* n : {"PMN_EDIT_CUT", "PMN_EDIT_COPY", "PMN_FILE_DELETE1"}) {
        out.SetVisible(n, cut);
        out.SetEnabled(n, cut);
    }
    out.SetVisible("PMN_EDIT_PASTE", !cut);
    out.SetEnabled("PMN_EDIT_PASTE", main.Enabled("MN_EDIT_PASTE"));
    const bool insert = main.Enabled("MN_SCANNER_INSERTSCAN");
    out.SetVisible("PMN_SCANNER_INSERTSCAN", insert);
    out.SetVisible("PMN_SCANNER_REPLACESCAN", insert);
    out.SetVisible("PMN_SCANNER_APPENDSCAN", !insert);
}

}  // namespace

// ScanRules takes back what the first three granted. ListPopupRules follows it to read the main
// items' result: during a scan cut is off, so the pop-up shows paste instead. It gets the same
// object twice, but reads MN_ names and writes PMN_ names. JobRules runs after it to switch off
// the twin entries it made.
CommandStates ComputeCommandStates(const UiState& s) {
    CommandStates out;
    TreeRules(s, out);
    PageRules(s, out);
    IdleRules(s, out);
    ScanRules(s, out);
    ListPopupRules(out, out);
    JobRules(s, out);
    return out;
}

}  // namespace docketeer::workspace::commands
