/*
 * Checks how ComputeCommandStates turns a UiState, a plain description of the window, into the
 * enabled, visible and shortcut states of commands. The tests fill in a UiState, compute the
 * states and ask for them by item name, so no window is opened. Main items, pop-up twins and tool
 * buttons are asked for separately, because all of them have to follow the same rule. The first
 * tests vary focus, tree level and selection, and the last two check that a running scan or job
 * overrides what those would allow.
 */
#include "docketeer/workspace/commands/command_states.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace docketeer::workspace::commands {
namespace {

using F = Focus;

// One row per situation: focus x node level x selected pages x viewer x
// clipboard, and the states that must follow.
struct Case {
    // Printed with a failed check to name the situation.
    const char* what;
    F focus;
    // As the rows below use it: -1 for no node, 0 the root, 1 a type, 2 a folder, 3 a file.
    int level;
    int selected;
    bool viewer;  // single-page view showing an image
    bool clip;    // clipboard holds files
    // Expected results. Some stand for more than their own command: cut also covers deskew, rotate
    // and the pop-up's cut and delete, and insertScan covers insert import and the pop-up's
    // replace scan.
    bool paste, del, rename, exportOn, appendScan, cut, insertScan, merge;
};

// The rows are filled by position, so a new field in Case has to be added to each row at the same
// place. Neighbouring rows mostly differ in one or two inputs: with one page selected insert is on
// and merge off, with two pages it is the reverse, and with three both are off.
const Case kCases[] = {
    // what                     focus        lvl sel viewer clip  paste  del    rename export append cut    insert merge
    {"nothing selected", F::Other, -1, 0, false, false, false, false, false, false, false, false, false, false},
    {"root in tree", F::Tree, 0, 0, false, true, false, false, false, false, false, false, false, false},
    {"type in tree", F::Tree, 1, 0, false, true, false, true, true, false, false, false, false, false},
    {"folder, clipboard", F::Tree, 2, 0, false, true, true, true, true, true, true, false, false, false},
    {"folder, no clipboard", F::Tree, 2, 0, false, false, false, true, true, true, true, false, false, false},
    {"file, list focus, none", F::PageList, 3, 0, false, true, true, false, false, true, true, false, false, false},
    {"file, one page", F::PageList, 3, 1, false, false, false, true, false, true, true, true, true, false},
    {"file, two pages", F::PageList, 3, 2, false, false, false, true, false, true, true, true, false, true},
    {"file, three pages", F::PageList, 3, 3, false, false, false, true, false, true, true, true, false, false},
    {"pages, focus elsewhere", F::Other, 3, 2, false, false, false, false, false, true, true, true, false, true},
    {"viewer with image", F::Other, 3, 1, true, false, false, true, false, true, true, true, true, false},
    {"bookmark tree focus", F::BookmarkTree, 3, 0, false, false, false, false, false, true, true, false, false, false},
};

// Runs each row through the same checks, so a rule that holds for a menu item but not for its twin
// or button fails here.
TEST(CommandStates, FollowFocusNodeSelectionViewerAndClipboard) {
    for (const Case& c : kCases) {
        UiState s;
        s.focus = c.focus;
        s.nodeLevel = c.level;
        s.selectedPages = c.selected;
        // One page more than is selected, so the list is never empty and the selection never
        // covers all of it.
        s.pageCount = c.selected + 1;
        // The two viewer flags move together here; a viewer shown without an image is left to the
        // page count test.
        s.viewerShown = s.viewerHasImage = c.viewer;
        s.clipboardHasFiles = c.clip;
        CommandStates st = ComputeCommandStates(s);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(st.Enabled("MN_EDIT_PASTE"), c.paste);
        EXPECT_EQ(st.Enabled("btn_PASTE"), c.paste);
        EXPECT_EQ(st.Enabled("PMN_EDIT_PASTE1"), c.paste);
        EXPECT_EQ(st.Enabled("MN_FILE_DELETE"), c.del);
        EXPECT_EQ(st.Enabled("btn_DELETE"), c.del);
        EXPECT_EQ(st.Enabled("PMN_FILE_DELETE"), c.del);
        // The delete shortcut is on exactly when the delete command is, so the key does nothing
        // where the menu item is grey.
        EXPECT_EQ(st.deleteHasShortcut, c.del);
        EXPECT_EQ(st.Enabled("MN_FILE_RENAME"), c.rename);
        EXPECT_EQ(st.Enabled("PMN_FILE_RENAME"), c.rename);
        EXPECT_EQ(st.Enabled("MN_FILE_EXPORT"), c.exportOn);
        EXPECT_EQ(st.Enabled("btn_Export"), c.exportOn);
        EXPECT_EQ(st.Enabled("MN_SCANNER_APPENDSCAN"), c.appendScan);
        EXPECT_EQ(st.Enabled("btn_AppendImport"), c.appendScan);
        EXPECT_EQ(st.Enabled("MN_EDIT_CUT"), c.cut);
        EXPECT_EQ(st.Enabled("MN_IMAGE_DESKEW"), c.cut);
        EXPECT_EQ(st.Enabled("btn_ROTATE_L90"), c.cut);
        EXPECT_EQ(st.Enabled("MN_SCANNER_INSERTSCAN"), c.insertScan);
        EXPECT_EQ(st.Enabled("MN_FILE_InsertImport"), c.insertScan);
        EXPECT_EQ(st.Enabled("MN_IMAGE_MERGE"), c.merge);
        // Expected on in each row, even with nothing selected.
        EXPECT_TRUE(st.Enabled("MN_FILE_PROPERTIES"));
        // Pop-up: cut, copy and delete or paste; insert and replace or append.
        EXPECT_EQ(st.Visible("PMN_EDIT_CUT"), c.cut);
        // Visibility follows cut, not del: with two pages selected and the focus elsewhere this
        // item is shown although MN_FILE_DELETE is disabled.
        EXPECT_EQ(st.Visible("PMN_FILE_DELETE1"), c.cut);
        // Paste takes the place of cut, so exactly one of the two is shown. A shown paste can
        // still be grey, as for a folder with an empty clipboard.
        EXPECT_EQ(st.Visible("PMN_EDIT_PASTE"), !c.cut);
        EXPECT_EQ(st.Enabled("PMN_EDIT_PASTE"), c.paste);
        // Append and replace exclude each other: one selected page shows replace, none or several
        // show append.
        EXPECT_EQ(st.Visible("PMN_SCANNER_APPENDSCAN"), !c.insertScan);
        EXPECT_EQ(st.Visible("PMN_SCANNER_REPLACESCAN"), c.insertScan);
    }
}

// Only the level changes between rows; focus and selection keep their defaults, so these commands
// must not depend on them.
TEST(CommandStates, TreeLevelDecidesNewItemsAndFileCommands) {
    struct Row {
        int level;
        bool newFolder, newFile, fileOnly, fieldDefine;
    };
    // A new folder is possible from a type or a folder, a new file from a folder or beside another
    // file. Level 2 is the one row that allows both.
    const Row rows[] = {{0, false, false, false, false},
                        {1, true, false, false, true},
                        {2, true, true, false, false},
                        {3, false, true, true, false}};
    for (const Row& r : rows) {
        UiState s;
        s.nodeLevel = r.level;
        // Without this MN_ExportTemplate would stay off at level 3 too, and its row would fail.
        s.templatesExist = true;
        CommandStates st = ComputeCommandStates(s);
        SCOPED_TRACE(r.level);
        EXPECT_EQ(st.Enabled("MN_FILE_NewFolder"), r.newFolder);
        EXPECT_EQ(st.Enabled("PMN_FILE_NewFolder"), r.newFolder);
        EXPECT_EQ(st.Enabled("PMN2_FILE_NewFolder"), r.newFolder);
        EXPECT_EQ(st.Enabled("MN_FILE_NewFile"), r.newFile);
        for (const char* n : {"MN_EDIT_MERGEFILETO", "MN_EDIT_MAKEBOOK", "PMN_EDIT_MAKEBOOK", "MN_EDIT_ORDER",
                              "MN_EDIT_ADDBOOKMARK", "PMN_EDIT_ADDCHILDBOOKMARKAS", "MN_ExportTemplate"})
            EXPECT_EQ(st.Enabled(n), r.fileOnly) << n;
        // These two pop-up items are hidden where they do not apply, while the items above are
        // only disabled.
        EXPECT_EQ(st.Visible("PMN_EDIT_MERGEFILETO"), r.fileOnly);
        EXPECT_EQ(st.Visible("PMN_FILE_FIELDDEFINE"), r.fieldDefine);
        EXPECT_TRUE(st.Enabled("MN_FILE_NewFileType"));
    }
}

// File level and a selected page are not enough for these two commands. Auto-rotate without OCR is
// disabled but stays visible.
TEST(CommandStates, TemplatesNeedAnEntryAutoRotateNeedsOcr) {
    UiState s;
    s.nodeLevel = 3;
    s.selectedPages = 1;
    EXPECT_FALSE(ComputeCommandStates(s).Enabled("MN_ExportTemplate"));
    EXPECT_FALSE(ComputeCommandStates(s).Enabled("btn_IMAGE_AUTOROTATE"));
    EXPECT_TRUE(ComputeCommandStates(s).Visible("btn_IMAGE_AUTOROTATE"));
    s.templatesExist = s.ocrAvailable = true;
    EXPECT_TRUE(ComputeCommandStates(s).Enabled("PMN_ExportTemplate"));
    EXPECT_TRUE(ComputeCommandStates(s).Enabled("PMN_IMAGE_AUTOROTATE"));
}

// Changes one state step by step, so each check builds on the fields set before it and the order
// of the lines matters.
TEST(CommandStates, PageCountViewerAndBookmarkShortcut) {
    UiState s;
    EXPECT_FALSE(ComputeCommandStates(s).Enabled("MN_FILE_PRINT"));
    s.pageCount = 4;
    EXPECT_TRUE(ComputeCommandStates(s).Enabled("MN_FILE_PRINT"));
    EXPECT_TRUE(ComputeCommandStates(s).Enabled("btn_IMAGE_SEARCHBLANKPAGE"));
    // Showing the viewer alone turns the blank page search off again, although there are still
    // four pages.
    s.viewerShown = true;
    EXPECT_FALSE(ComputeCommandStates(s).Enabled("MN_IMAGE_SEARCHBLANKPAGE"));
    EXPECT_FALSE(ComputeCommandStates(s).Enabled("btn_IMAGE_CROP"));
    s.viewerHasSelection = true;
    EXPECT_TRUE(ComputeCommandStates(s).Enabled("btn_IMAGE_CROP"));
    EXPECT_TRUE(ComputeCommandStates(s).Enabled("btn_image_clearoutside"));

    // The bookmark shortcut needs both the focus in the bookmark tree and a selected bookmark;
    // focus alone leaves it off.
    s.focus = Focus::BookmarkTree;
    EXPECT_FALSE(ComputeCommandStates(s).bookmarkDeleteHasShortcut);
    s.bookmarkSelected = true;
    EXPECT_TRUE(ComputeCommandStates(s).bookmarkDeleteHasShortcut);
}

// With a default state, commands no rule switches on or off must report the state they start with,
// some disabled and some enabled.
TEST(CommandStates, UntouchedItemsKeepTheirStartingState) {
    CommandStates st = ComputeCommandStates(UiState{});
    EXPECT_FALSE(st.Enabled("MN_NAVIGATION_FIRSTPAGE"));
    EXPECT_FALSE(st.Enabled("MN_VIEW_SELECT"));
    EXPECT_TRUE(st.Enabled("MN_VIEW_SCANNER"));
    EXPECT_TRUE(st.Enabled("MN_IMAGE_SETTING"));
    EXPECT_TRUE(st.Enabled("PMN_IMAGE_SETTING"));
}

TEST(CommandStates, ARunningScanKeepsItsTargetFromBeingDeletedMovedOrRenamed) {
    UiState s;
    s.focus = F::Tree;
    s.nodeLevel = 3;
    s.selectedPages = 1;
    s.pageCount = 4;
    // The pass without a scan proves that this state enables each listed command, so the second
    // pass can only fail them because of the scan.
    for (bool running : {false, true}) {
        s.scanRunning = running;
        CommandStates st = ComputeCommandStates(s);
        for (const char* name : {"MN_FILE_DELETE", "btn_DELETE", "PMN_FILE_DELETE", "MN_FILE_RENAME", "MN_EDIT_CUT",
                                 "PMN_EDIT_CUT", "MN_EDIT_MOVEPAGETO", "MN_EDIT_MERGEFILETO", "MN_SCANNER_APPENDSCAN",
                                 "MN_SCANNER_INSERTSCAN", "MN_SCANNER_REPLACESCAN", "MN_SCANNER_SELECTSCANNER"})
            EXPECT_EQ(st.Enabled(name), !running) << name;
        EXPECT_EQ(st.deleteHasShortcut, !running);
        EXPECT_TRUE(st.Enabled("MN_EDIT_COPY"));  // copying leaves the target as it is
    }
}

// The state offers a file, two pages, clipboard files and OCR, so commands such as merge, which
// two pages normally enable, are off because of the job alone.
TEST(CommandStates, ARunningJobLeavesOnlyViewsSettingsAndHelp) {
    UiState s;
    s.focus = F::PageList;
    s.nodeLevel = 3;
    s.selectedPages = 2;
    s.pageCount = 4;
    s.clipboardHasFiles = true;
    s.ocrAvailable = true;
    s.jobRunning = true;
    CommandStates st = ComputeCommandStates(s);
    for (const char* off :
         {"MN_FILE_DELETE",        "btn_DELETE",           "PMN_FILE_DELETE1",      "MN_FILE_RENAME",
          "MN_FILE_NewFile",       "MN_FILE_AppendImport", "btn_AppendImport",      "MN_FILE_EXPORT",
          "MN_EDIT_PASTE",         "PMN_EDIT_PASTE",       "MN_EDIT_CUT",           "MN_EDIT_MOVEPAGETO",
          "MN_EDIT_ORDER",         "MN_IMAGE_MERGE",       "MN_IMAGE_ROTATE_L90",   "PMN_IMAGE_ROTATE_L90",
          "MN_IMAGE_AUTOROTATE",   "MN_EDIT_ADDBOOKMARK",  "MN_SCANNER_APPENDSCAN", "MN_VIEW_SINGLE",
          "MN_NAVIGATION_NEXTFILE"})
        EXPECT_FALSE(st.Enabled(off)) << off;
    // These stay usable during a job, among them closing the window's MN_FILE_CLOSE.
    for (const char* on : {"MN_VIEW_SCANNER", "MN_VIEW_STATUSBAR", "MN_VIEW_THUMBNAIL", "MN_IMAGE_SETTING",
                           "MN_HELP_CONTENT", "MN_FILE_CLOSE"})
        EXPECT_TRUE(st.Enabled(on)) << on;
    EXPECT_FALSE(st.deleteHasShortcut);
}

}  // namespace
}  // namespace docketeer::workspace::commands
