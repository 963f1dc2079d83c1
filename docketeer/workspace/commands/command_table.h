// The one table of the main window's commands. Every menu item, its pop-up
// twins and the tool buttons bound to it are built from here; the enabling
// rules (command_states.h) and the Qt frame read the same rows.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace docketeer::workspace::commands {

enum CommandFlag : unsigned {
    kStartsDisabled = 1u << 0,
    kStartsChecked = 1u << 1,
    kCheckable = 1u << 2,
    kToolModeGroup = 1u << 3,   // magnifier / drag / select, one checked at a time
    kDespeckleGroup = 1u << 4,  // small / medium / large, checked automatically
    kSubmenu = 1u << 5,
    kSeparatorBefore = 1u << 6,
    kPopupOnly = 1u << 7,  // exists only in a pop-up menu
    kHidden = 1u << 8,
};

/// Which unit of the workspace handles the command; a command whose unit
/// is not built yet stays disabled in the frame.
enum class Owner {
    Menu,       // a menu or submenu, no command of its own
    Frame,      // start-up and window frame
    Tree,       // archive tree commands
    PageList,   // page-list commands
    Viewer,     // page viewer
    Magnifier,  // tool modes
    PageImage,  // page-image commands
    PageOps,    // merge, divide, order, make-book, About box
    Bookmarks,  // bookmark menus and editors
};

/// The three pop-up menus that carry twins of main items.
enum Popup : int { kTreePopup = 0, kListPopup = 1, kNewPopup = 2, kPopupCount = 3 };
inline constexpr const char* kPopupNames[kPopupCount] = {"PopupMenu1", "PopMenuListView", "PopupMenu2"};

struct CommandDef {
    const char* name;      // "MN_FILE_DELETE"
    const char* caption;   // "删除(&D)"
    const char* shortcut;  // portable key text ("Ctrl+E", "Del"), "" for none; a
                           // submenu's runs the click of its tool button
    const char* parent;    // the menu holding it; "" for a top-level menu
    unsigned flags;
    Owner owner;
    const char* twins[kPopupCount];  // pop-up twin per pop-up menu, "" for none
};

struct ToolButtonDef {
    const char* toolBar;   // "ToolBar1"
    const char* name;      // "btn_Cut"
    const char* command;   // the menu item it mirrors (caption, hint, state)
    unsigned flags;        // kSeparatorBefore, kCheckable, kToolModeGroup
    const char* dropDown;  // submenu shown as its drop-down, "" for none
    const char* click;     // command run by a click when not `command`; with
                           // a drop-down and no click the button only opens it
};

/// The command a tool button's click runs; "" when it only opens its menu.
std::string ClickCommand(const ToolButtonDef& b);

struct ToolBarDef {
    const char* name;
    bool shown;
};

std::span<const CommandDef> Commands();
std::span<const ToolButtonDef> ToolButtons();
/// In creation order; ToolBar7 (the thumbnail-size bar) is last.
std::span<const ToolBarDef> ToolBars();
/// Item names of a pop-up in order; "-" is a separator. The list pop-up's
/// image submenu holds the twins of MN_IMAGE's items in the same positions.
std::span<const char* const> PopupLayout(Popup popup);

/// The row of a main item or pop-up-only item; null when unknown.
const CommandDef* FindCommand(std::string_view name);
/// The main command a pop-up twin stands for; null when `twin` is none.
const CommandDef* CommandOfTwin(std::string_view twin);
const ToolButtonDef* FindToolButton(std::string_view name);

/// A caption without its "(&X)" hot key and without a lone "&".
std::string PlainCaption(std::string_view caption);

}  // namespace docketeer::workspace::commands
