/*
 * Holds the fixed tables behind the main window's menus, pop-ups and tool bars, and looks their
 * rows up by name. The tables are tied together by strings: a command row names its parent row and
 * its pop-up twins, a tool button names the command it stands for, and the pop-up layouts name
 * twins. Nothing here checks these ties, so a misspelled name ends in a null lookup or in the
 * default state of CommandStates::Get. Callers receive spans and pointers into constant static
 * arrays, which stay valid for the whole run and are not theirs to free. A new row's owner also
 * matters, since JobRules uses it to choose what goes off during a long job.
 */
#include "docketeer/workspace/commands/command_table.h"

#include <algorithm>

namespace docketeer::workspace::commands {

namespace {

// D gives the state CommandStates::Get reports while no rule has written the item. MN_EDIT_PASTE
// starts off and IdleRules decides it on each computation; MN_EDIT_UNDO is not enabled by any rule
// of ComputeCommandStates, so it comes out of there disabled.
constexpr unsigned D = kStartsDisabled;
// In the table below S and Owner::Menu go together on the same rows. Keep it so for a new submenu:
// JobRules recognises menus by their owner, not by this flag.
constexpr unsigned S = kSubmenu;
// Used in the tool button table as well as in the menus, for example on btn_ROTATE_L90.
constexpr unsigned B = kSeparatorBefore;

using O = Owner;

// Main menu in menu order, then the pop-up-only items. Twins: tree pop-up,
// page-list pop-up, new-items pop-up.
const CommandDef kCommands[] = {
    {"MN_FILE", "文件(&F)", "", "", S, O::Menu, {"", "", ""}},
    {"MN_FILE_New", "新建(&N)", "", "MN_FILE", S, O::Menu, {"", "", ""}},
    {"MN_FILE_NewFileType",
     "新建文件类型(&T)",
     "",
     "MN_FILE_New",
     0,
     O::Tree,
     {"PMN_FILE_NewFileType", "", "PMN2_FILE_NewFileType"}},
    {"MN_FILE_NewFolder",
     "新建文件夹(&F)",
     "",
     "MN_FILE_New",
     D,
     O::Tree,
     {"PMN_FILE_NewFolder", "", "PMN2_FILE_NewFolder"}},
    {"MN_FILE_NewFile", "新建文件(&L)", "", "MN_FILE_New", D, O::Tree, {"PMN_FILE_NewFile", "", "PMN2_FILE_NewFile"}},
    {"MN_FILE_IMPORT", "导入页面(&I)", "", "MN_FILE", S | D, O::Menu, {"PMN_FILE_IMPORT", "", ""}},
    {"MN_FILE_AppendImport", "到文件末尾(&E)", "", "MN_FILE_IMPORT", D, O::PageList, {"PMN_FILE_AppendImport", "", ""}},
    {"MN_FILE_InsertImport", "到当前页前(&B)", "", "MN_FILE_IMPORT", D, O::PageList, {"PMN_FILE_InsertImport", "", ""}},
    {"MN_FILE_EXPORT", "导出(&E)...", "Ctrl+E", "MN_FILE", 0, O::PageList, {"PMN_FILE_EXPORT", "", ""}},
    {"MN_FILE_RENAME", "重命名(&R)", "F2", "MN_FILE", B, O::Tree, {"PMN_FILE_RENAME", "", ""}},
    {"MN_FILE_DELETE", "删除(&D)", "Del", "MN_FILE", 0, O::Tree, {"PMN_FILE_DELETE", "PMN_FILE_DELETE1", ""}},
    {"MN_FILE_PRINT", "打印(&P)...", "", "MN_FILE", B | D, O::PageList, {"", "", ""}},
    {"MN_FILE_EMAIL", "发送邮件(&M)...", "", "MN_FILE", D, O::PageList, {"", "PMN_FILE_EMAIL", ""}},
    {"MN_FILE_PROPERTIES", "属性(&O)", "", "MN_FILE", B | D, O::Tree, {"PMN_FILE_PROPERTIES", "", ""}},
    {"MN_FILE_CLOSE", "关闭(&C)", "", "MN_FILE", B, O::Frame, {"", "", ""}},

    {"MN_EDIT", "编辑(&E)", "", "", S, O::Menu, {"", "", ""}},
    {"MN_EDIT_UNDO", "撤销(&U)", "", "MN_EDIT", D, O::Viewer, {"", "", ""}},
    {"MN_EDIT_RELOAD", "撤销全部操作(&L)", "", "MN_EDIT", D, O::Viewer, {"", "", ""}},
    {"MN_EDIT_CUT", "剪切(&T)", "Ctrl+X", "MN_EDIT", B | D, O::PageList, {"", "PMN_EDIT_CUT", ""}},
    {"MN_EDIT_COPY", "复制(&C)", "Ctrl+C", "MN_EDIT", D, O::PageList, {"", "PMN_EDIT_COPY", ""}},
    {"MN_EDIT_PASTE", "粘贴(&P)", "Ctrl+V", "MN_EDIT", D, O::PageList, {"PMN_EDIT_PASTE1", "PMN_EDIT_PASTE", ""}},
    {"MN_EDIT_COPYPAGETO", "页面复制到(&O)...", "", "MN_EDIT", B | D, O::PageList, {"", "", ""}},
    {"MN_EDIT_MOVEPAGETO", "页面移动到(&M)...", "", "MN_EDIT", D, O::PageList, {"", "", ""}},
    {"MN_EDIT_MERGEFILETO", "文件合并到(&G)...", "", "MN_EDIT", D, O::PageList, {"PMN_EDIT_MERGEFILETO", "", ""}},
    {"MN_EDIT_SELECTALL", "全部选中(&A)", "Ctrl+A", "MN_EDIT", B, O::PageList, {"", "", ""}},
    {"MN_EDIT_INVERTSELECTION", "反向选择(&I)", "", "MN_EDIT", 0, O::PageList, {"", "", ""}},
    {"MN_EDIT_MAKEBOOK", "拆成书(&B)", "", "MN_EDIT", B | D, O::PageOps, {"PMN_EDIT_MAKEBOOK", "", ""}},
    {"MN_EDIT_ORDER", "页面排序(&S)", "", "MN_EDIT", D, O::PageOps, {"PMN_EDIT_ORDER", "", ""}},

    {"MN_VIEW", "视图(&V)", "", "", S, O::Menu, {"", "", ""}},
    {"MN_VIEW_SCANNER", "功能面板(&C)", "F3", "MN_VIEW", kCheckable, O::Frame, {"", "", ""}},
    {"MN_VIEW_STATUSBAR", "状态栏(&B)", "", "MN_VIEW", kCheckable | kStartsChecked, O::Frame, {"", "", ""}},
    {"MN_VIEW_THUMBNAIL", "缩略图(&T)", "Ctrl+T", "MN_VIEW", B | kCheckable | kStartsChecked, O::Viewer, {"", "", ""}},
    {"MN_VIEW_SINGLE", "单页显示(&S)", "Ctrl+1", "MN_VIEW", kCheckable, O::Viewer, {"", "", ""}},
    {"MN_VIEW_ZOOM", "放大镜工具(&Z)", "", "MN_VIEW", B | kCheckable | kToolModeGroup, O::Magnifier, {"", "", ""}},
    {"MN_VIEW_DRAG",
     "拖动工具(&D)",
     "",
     "MN_VIEW",
     kCheckable | kToolModeGroup | kStartsChecked,
     O::Magnifier,
     {"", "", ""}},
    {"MN_VIEW_SELECT", "选择工具(&E)", "", "MN_VIEW", D | kCheckable | kToolModeGroup, O::Magnifier, {"", "", ""}},

    {"MN_NAVIGATION", "导航(&N)", "", "", S, O::Menu, {"", "", ""}},
    {"MN_NAVIGATION_FIRSTFILE", "首文件(&F)", "", "MN_NAVIGATION", D, O::Viewer, {"", "", ""}},
    {"MN_NAVIGATION_PREVIOUSFILE", "上一文件(&P)", "", "MN_NAVIGATION", D, O::Viewer, {"", "", ""}},
    {"MN_NAVIGATION_NEXTFILE", "下一文件(&N)", "", "MN_NAVIGATION", D, O::Viewer, {"", "", ""}},
    {"MN_NAVIGATION_LASTFILE", "尾文件(&L)", "", "MN_NAVIGATION", D, O::Viewer, {"", "", ""}},
    {"MN_NAVIGATION_FIRSTPAGE", "第一页(&H)", "", "MN_NAVIGATION", B | D, O::Viewer, {"", "", ""}},
    {"MN_NAVIGATION_PREVIOUSPAGE", "上一页(&U)", "", "MN_NAVIGATION", D, O::Viewer, {"", "", ""}},
    {"MN_NAVIGATION_NEXTPAGE", "下一页(&D)", "", "MN_NAVIGATION", D, O::Viewer, {"", "", ""}},
    {"MN_NAVIGATION_LASTPAGE", "最后一页(&E)", "", "MN_NAVIGATION", D, O::Viewer, {"", "", ""}},

    {"MN_ZOOM", "缩放(&Z)", "", "", S, O::Menu, {"", "", ""}},
    {"MN_ZOOM_IN", "放大(&I)", "Ctrl+Up", "MN_ZOOM", D, O::Viewer, {"", "", ""}},
    {"MN_ZOOM_OUT", "缩小(&O)", "Ctrl+Down", "MN_ZOOM", D, O::Viewer, {"", "", ""}},
    {"MN_ZOOM_FITWIDTH", "适合宽度(&W)", "", "MN_ZOOM", B | D, O::Viewer, {"", "", ""}},
    {"MN_ZOOM_FITHEIGHT", "适合高度(&H)", "", "MN_ZOOM", D, O::Viewer, {"", "", ""}},
    {"MN_ZOOM_BESTFIT", "最佳适应(&B)", "", "MN_ZOOM", D, O::Viewer, {"", "", ""}},
    {"MN_ZOOM_ACTUALSIZE", "实际大小(&A)", "", "MN_ZOOM", D, O::Viewer, {"", "", ""}},
    {"MN_ZOOM_25", "25%(&2)", "", "MN_ZOOM", B | D, O::Viewer, {"", "", ""}},
    {"MN_ZOOM_50", "50%(&5)", "", "MN_ZOOM", D, O::Viewer, {"", "", ""}},
    {"MN_ZOOM_75", "75%(&7)", "", "MN_ZOOM", D, O::Viewer, {"", "", ""}},
    {"MN_ZOOM_100", "100%(&1)", "", "MN_ZOOM", D, O::Viewer, {"", "", ""}},
    {"MN_ZOOM_200", "200%(&D)", "", "MN_ZOOM", D, O::Viewer, {"", "", ""}},
    {"MN_ZOOM_400", "400%(&4)", "", "MN_ZOOM", D, O::Viewer, {"", "", ""}},

    {"MN_SCANNER", "扫描(&S)", "", "", S, O::Menu, {"", "", ""}},
    {"MN_SCANNER_SELECTSCANNER", "选择扫描仪(&C)", "Ctrl+L", "MN_SCANNER", 0, O::Tree, {"", "", ""}},
    {"MN_SCANNER_APPENDSCAN",
     "添加扫描(&A)",
     "F7",
     "MN_SCANNER",
     B | D,
     O::PageList,
     {"", "PMN_SCANNER_APPENDSCAN", ""}},
    {"MN_SCANNER_INSERTSCAN", "插入扫描(&I)", "F8", "MN_SCANNER", D, O::PageList, {"", "PMN_SCANNER_INSERTSCAN", ""}},
    {"MN_SCANNER_REPLACESCAN", "重扫(&R)", "F9", "MN_SCANNER", D, O::PageList, {"", "PMN_SCANNER_REPLACESCAN", ""}},

    {"MN_IMAGE", "图像(&I)", "", "", S, O::Menu, {"", "PMN_IMAGE", ""}},
    {"MN_IMAGE_INVERSE", "反色(&I)", "", "MN_IMAGE", D, O::PageImage, {"", "PMN_IMAGE_INVERSE", ""}},
    {"MN_IMAGE_MIRROR", "镜像(&M)", "", "MN_IMAGE", D, O::PageImage, {"", "PMN_IMAGE_MIRROR", ""}},
    {"MN_IMAGE_FLIP", "翻转(&F)", "", "MN_IMAGE", D, O::PageImage, {"", "PMN_IMAGE_FLIP", ""}},
    {"MN_IMAGE_ROTATE", "旋转(&R)", "", "MN_IMAGE", S | D, O::Menu, {"", "PMN_IMAGE_ROTATE", ""}},
    {"MN_IMAGE_ROTATE_L90", "左转90度(&L)", "", "MN_IMAGE_ROTATE", D, O::PageImage, {"", "PMN_IMAGE_ROTATE_L90", ""}},
    {"MN_IMAGE_ROTATE_R90", "右转90度(&R)", "", "MN_IMAGE_ROTATE", D, O::PageImage, {"", "PMN_IMAGE_ROTATE_R90", ""}},
    {"MN_IMAGE_ROTATE_180", "旋转180度(&F)", "", "MN_IMAGE_ROTATE", D, O::PageImage, {"", "PMN_IMAGE_ROTATE_180", ""}},
    {"MN_IMAGE_ROTATE_CUSTOM",
     "任意角度(&A)",
     "",
     "MN_IMAGE_ROTATE",
     D,
     O::PageImage,
     {"", "PMN_IMAGE_ROTATE_CUSTOM", ""}},
    {"MN_IMAGE_AUTOROTATE", "智能旋转(&A)", "Ctrl+R", "MN_IMAGE", D, O::PageImage, {"", "PMN_IMAGE_AUTOROTATE", ""}},
    {"MN_IMAGE_Clear", "清除(&E)", "", "MN_IMAGE", B | S, O::Menu, {"", "PMN_IMAGE_Clear", ""}},
    {"MN_IMAGE_CLEARINSIDE",
     "清除区域内(&I)",
     "",
     "MN_IMAGE_Clear",
     D,
     O::PageImage,
     {"", "PMN_IMAGE_CLEARINSIDE", ""}},
    {"MN_IMAGE_CLEAROUTSIDE",
     "清除区域外(&O)",
     "Ctrl+W",
     "MN_IMAGE_Clear",
     D,
     O::PageImage,
     {"", "PMN_IMAGE_CLEAROUTSIDE", ""}},
    {"MN_IMAGE_CROP", "裁剪(&U)", "", "MN_IMAGE", D, O::PageImage, {"", "PMN_IMAGE_CROP", ""}},
    {"MN_IMAGE_AUTOCROP", "智能裁剪(&C)", "", "MN_IMAGE", D, O::PageImage, {"", "PMN_IMAGE_AUTOCROP", ""}},
    {"MN_IMAGE_DESKEW", "纠偏(&K)", "", "MN_IMAGE", D, O::PageImage, {"", "PMN_IMAGE_DESKEW", ""}},
    {"MN_IMAGE_DESPECLE", "去污渍(&B)", "Ctrl+D", "MN_IMAGE", S | D, O::Menu, {"", "PMN_IMAGE_DESPECLE", ""}},
    {"MN_IMAGE_DESPECLE_SMALL",
     "小(&S)",
     "",
     "MN_IMAGE_DESPECLE",
     kCheckable | kDespeckleGroup,
     O::PageImage,
     {"", "PMN_IMAGE_DESPECLE_SMALL", ""}},
    {"MN_IMAGE_DESPECLE_MEDIUM",
     "中(&M)",
     "",
     "MN_IMAGE_DESPECLE",
     kCheckable | kDespeckleGroup | kStartsChecked,
     O::PageImage,
     {"", "PMN_IMAGE_DESPECLE_MEDIUM", ""}},
    {"MN_IMAGE_DESPECLE_LARGE",
     "大(&L)",
     "",
     "MN_IMAGE_DESPECLE",
     kCheckable | kDespeckleGroup,
     O::PageImage,
     {"", "PMN_IMAGE_DESPECLE_LARGE", ""}},
    {"MN_IMAGE_REMOVEBLACKBORDER",
     "去黑边(&H)",
     "",
     "MN_IMAGE",
     D,
     O::PageImage,
     {"", "PMN_IMAGE_REMOVEBLACKBORDER", ""}},
    {"MN_IMAGE_TEXT", "文字效果(&X)", "", "MN_IMAGE", S | D, O::Menu, {"", "PMN_IMAGE_TEXT", ""}},
    {"MN_IMAGE_TEXTDARKER", "加深(&D)", "", "MN_IMAGE_TEXT", 0, O::PageImage, {"", "PMN_IMAGE_TEXTDARKER", ""}},
    {"MN_IMAGE_TEXTLIGHTER", "变浅(&L)", "", "MN_IMAGE_TEXT", 0, O::PageImage, {"", "PMN_IMAGE_TEXTLIGHTER", ""}},
    {"MN_IMAGE_BRIGHTCONTRAST",
     "调节亮度与对比度(&T)",
     "",
     "MN_IMAGE",
     D,
     O::Frame,
     {"", "PMN_IMAGE_BRIGHTCONTRAST", ""}},
    {"MN_IMAGE_REMOVEHOLE", "去装订孔(&O)", "", "MN_IMAGE", B | D, O::PageImage, {"", "PMN_IMAGE_REMOVEHOLE", ""}},
    {"MN_IMAGE_REDHEAD", "红头文件优化(&G)", "", "MN_IMAGE", D, O::PageImage, {"", "PMN_IMAGE_REDHEAD", ""}},
    {"MN_IMAGE_BEIJING", "背景平滑(&S)", "", "MN_IMAGE", D, O::PageImage, {"", "PMN_IMAGE_BEIJING", ""}},
    {"MN_IMAGE_MERGE", "合页(&J)", "", "MN_IMAGE", B | D, O::PageOps, {"", "PMN_IMAGE_MERGE", ""}},
    {"MN_IMAGE_DIVIDE", "拆页(&N)", "", "MN_IMAGE", D, O::PageOps, {"", "PMN_IMAGE_DIVIDE", ""}},
    {"MN_IMAGE_SEARCHBLANKPAGE",
     "自动搜索空白页(&P)",
     "",
     "MN_IMAGE",
     B | D,
     O::PageImage,
     {"", "PMN_IMAGE_SEARCHBLANKPAGE", ""}},
    {"MN_IMAGE_SETTING", "设置(&Q)", "", "MN_IMAGE", B, O::Frame, {"", "PMN_IMAGE_SETTING", ""}},

    {"MN_BOOKMARK", "书签(&B)", "", "", S, O::Menu, {"", "", ""}},
    {"MN_EDIT_ADDBOOKMARK", "添加书签(&B)", "", "MN_BOOKMARK", D, O::Bookmarks, {"", "PMN_EDIT_ADDBOOKMARK", ""}},
    {"MN_EDIT_ADDBOOKMARKAS",
     "添加书签为(&K)...",
     "",
     "MN_BOOKMARK",
     S | D,
     O::Menu,
     {"", "PMN_EDIT_ADDBOOKMARKAS", ""}},
    {"MN_EDIT_ADDCHILDBOOKMARK",
     "添加子书签(&H)",
     "",
     "MN_BOOKMARK",
     D,
     O::Bookmarks,
     {"", "PMN_EDIT_ADDCHILDBOOKMARK", ""}},
    {"MN_EDIT_ADDCHILDBOOKMARKAS",
     "添加子书签为(&J)...",
     "",
     "MN_BOOKMARK",
     S | D,
     O::Menu,
     {"", "PMN_EDIT_ADDCHILDBOOKMARKAS", ""}},
    {"MN_ExportTemplate", "导入模板(&M)", "", "MN_BOOKMARK", B | S | D, O::Menu, {"PMN_ExportTemplate", "", ""}},
    {"MN_EDITBOOKMARKS", "设置常用书签(&E)", "", "MN_BOOKMARK", B, O::Bookmarks, {"", "", ""}},
    {"MN_EditBookmarkTemplates", "编辑书签模板(&W)", "", "MN_BOOKMARK", 0, O::Bookmarks, {"", "", ""}},

    {"MN_HELP", "帮助(&H)", "", "", S, O::Menu, {"", "", ""}},
    {"MN_HELP_CONTENT", "帮助(&H)", "F1", "MN_HELP", 0, O::Frame, {"", "", ""}},
    {"N44", "版本升级说明(&V)", "", "MN_HELP", 0, O::Frame, {"", "", ""}},
    {"MN_HELP_ABOUT", "关于 Docketeer(&A)", "", "MN_HELP", B, O::Frame, {"", "", ""}},

    // Pop-up only.
    {"PMN_FILE_FIELDDEFINE", "定义索引(&N)", "", "", kPopupOnly, O::Tree, {"PMN_FILE_FIELDDEFINE", "", ""}},
};

// Each row gives the tool bar, the button's name, its command, flags, the drop-down menu and the
// click override. The command supplies the enabled state through CommandStates::Get, while
// ClickCommand decides what a click runs, and the two may differ: btn_AppendImport follows the
// submenu MN_FILE_IMPORT but runs MN_FILE_AppendImport. Some button names are spelled irregularly,
// such as btn_IMAGE_RATATE_CUSTOM, and lookups compare them exactly, so use them as they stand.
const ToolButtonDef kToolButtons[] = {
    {"ToolBar2", "btn_New", "MN_FILE_New", 0, "PopupMenu2", ""},
    {"ToolBar2", "btn_AppendImport", "MN_FILE_IMPORT", 0, "", "MN_FILE_AppendImport"},
    {"ToolBar2", "btn_Export", "MN_FILE_EXPORT", 0, "", ""},
    {"ToolBar1", "btn_Cut", "MN_EDIT_CUT", 0, "", ""},
    {"ToolBar1", "btn_COPY", "MN_EDIT_COPY", 0, "", ""},
    {"ToolBar1", "btn_PASTE", "MN_EDIT_PASTE", 0, "", ""},
    {"ToolBar1", "btn_DELETE", "MN_FILE_DELETE", 0, "", ""},
    {"ToolBar3", "btn_SCANNER_APPENDSCAN", "MN_SCANNER_APPENDSCAN", 0, "", ""},
    {"ToolBar3", "btn_SCANNER_INSERTSCAN", "MN_SCANNER_INSERTSCAN", 0, "", ""},
    {"ToolBar3", "btn_SCANNER_REPLACESCAN", "MN_SCANNER_REPLACESCAN", 0, "", ""},
    {"ToolBar4", "btn_INVERSE", "MN_IMAGE_INVERSE", 0, "", ""},
    {"ToolBar4", "btn_MIRROR", "MN_IMAGE_MIRROR", 0, "", ""},
    {"ToolBar4", "btn_FLIP", "MN_IMAGE_FLIP", 0, "", ""},
    {"ToolBar4", "btn_ROTATE_L90", "MN_IMAGE_ROTATE_L90", B, "", ""},
    {"ToolBar4", "btn_ROTATE_R90", "MN_IMAGE_ROTATE_R90", 0, "", ""},
    {"ToolBar4", "btn_ROTATE_180", "MN_IMAGE_ROTATE_180", 0, "", ""},
    {"ToolBar4", "btn_IMAGE_RATATE_CUSTOM", "MN_IMAGE_ROTATE_CUSTOM", 0, "", ""},
    {"ToolBar4", "btn_IMAGE_AUTOROTATE", "MN_IMAGE_AUTOROTATE", 0, "", ""},
    {"ToolBar5", "btn_Image_ClearInside", "MN_IMAGE_CLEARINSIDE", 0, "", ""},
    {"ToolBar5", "btn_image_clearoutside", "MN_IMAGE_CLEAROUTSIDE", 0, "", ""},
    {"ToolBar5", "btn_IMAGE_CROP", "MN_IMAGE_CROP", 0, "", ""},
    {"ToolBar5", "btn_IMAGE_AUTOCROP", "MN_IMAGE_AUTOCROP", 0, "", ""},
    {"ToolBar5", "btn_IMAGE_DESKEW", "MN_IMAGE_DESKEW", 0, "", ""},
    {"ToolBar5", "btn_IMAGE_DESPECLE", "MN_IMAGE_DESPECLE", 0, "MN_IMAGE_DESPECLE", "btn_IMAGE_DESPECLE"},
    {"ToolBar5", "btn_IMAGE_REMOVEBLACKBORDER", "MN_IMAGE_REMOVEBLACKBORDER", 0, "", ""},
    {"ToolBar5", "btn_IMAGE_TEXT", "MN_IMAGE_TEXT", 0, "MN_IMAGE_TEXT", ""},
    {"ToolBar5", "btn_IMAGE_SEARCHBLANKPAGE", "MN_IMAGE_SEARCHBLANKPAGE", B, "", ""},
    {"ToolBar6", "btn_VIEW_ZOOM", "MN_VIEW_ZOOM", kCheckable | kToolModeGroup, "", ""},
    {"ToolBar6", "btn_VIEW_DRAG", "MN_VIEW_DRAG", kCheckable | kToolModeGroup, "", ""},
    {"ToolBar6", "btn_VIEW_SELECT", "MN_VIEW_SELECT", kCheckable | kToolModeGroup, "", ""},
};

// ToolBar3 carries the scan buttons; it is not shown.
const ToolBarDef kToolBars[] = {
    {"ToolBar2", true}, {"ToolBar1", true}, {"ToolBar3", false}, {"ToolBar4", true},
    {"ToolBar5", true}, {"ToolBar6", true}, {"ToolBar7", true},
};

// The names are the first twin slot of the command rows, in display order; "-" divides groups and
// belongs to no command. PMN_FILE_AppendImport and PMN_FILE_InsertImport are not listed, because
// their rows have MN_FILE_IMPORT as parent and so belong under PMN_FILE_IMPORT. Paste is
// PMN_EDIT_PASTE1 here and PMN_EDIT_PASTE in the page list, so that each pop-up's item can have a
// state of its own.
const char* const kTreePopupLayout[] = {
    "PMN_FILE_NewFileType",
    "PMN_FILE_NewFolder",
    "PMN_FILE_NewFile",
    "-",
    "PMN_FILE_IMPORT",
    "PMN_FILE_EXPORT",
    "PMN_EDIT_PASTE1",
    "-",
    "PMN_EDIT_MERGEFILETO",
    "PMN_EDIT_MAKEBOOK",
    "PMN_EDIT_ORDER",
    "PMN_ExportTemplate",
    "-",
    "PMN_FILE_RENAME",
    "PMN_FILE_DELETE",
    "-",
    "PMN_FILE_FIELDDEFINE",
    "PMN_FILE_PROPERTIES",
};
// The names are the second twin slot. The list holds items that are not shown together:
// ListPopupRules picks among them by visibility. With one page selected and no scan running, cut,
// copy, delete, insert scan and replace scan appear; with no page selected, paste and append scan
// take their place. The items below PMN_IMAGE are reached through their rows' parent names and are
// not repeated here.
const char* const kListPopupLayout[] = {
    "PMN_IMAGE",
    "-",
    "PMN_EDIT_CUT",
    "PMN_EDIT_COPY",
    "PMN_EDIT_PASTE",
    "PMN_FILE_DELETE1",
    "-",
    "PMN_SCANNER_APPENDSCAN",
    "PMN_SCANNER_INSERTSCAN",
    "PMN_SCANNER_REPLACESCAN",
    "-",
    "PMN_EDIT_ADDBOOKMARK",
    "PMN_EDIT_ADDBOOKMARKAS",
    "PMN_EDIT_ADDCHILDBOOKMARK",
    "PMN_EDIT_ADDCHILDBOOKMARKAS",
    "-",
    "PMN_FILE_EMAIL",
};
// The names are the third twin slot, which only the three children of MN_FILE_New fill.
const char* const kNewPopupLayout[] = {"PMN2_FILE_NewFileType", "PMN2_FILE_NewFolder", "PMN2_FILE_NewFile"};

}  // namespace

// The order is that of the array, in which a parent row stands before its children, so a single
// forward walk meets each menu before its items.
std::span<const CommandDef> Commands() { return kCommands; }
// Buttons of one tool bar stand next to each other, in their order on the bar.
std::span<const ToolButtonDef> ToolButtons() { return kToolButtons; }
// ToolBar7 is listed as shown although no row of kToolButtons names it, so a caller must cope with
// a bar that gets no buttons from that table.
std::span<const ToolBarDef> ToolBars() { return kToolBars; }

// The layouts differ in length, so the result is a span that carries its own size rather than a
// bare pointer.
std::span<const char* const> PopupLayout(Popup popup) {
    switch (popup) {
        case kTreePopup:
            return kTreePopupLayout;
        case kListPopup:
            return kListPopupLayout;
        // Every value other than the two above gets the new-items layout. A further pop-up
        // therefore needs its own case, or it would silently show these three items.
        default:
            return kNewPopupLayout;
    }
}

// Finds main items, and PMN_FILE_FIELDDEFINE, which has a row of its own; other pop-up names need
// CommandOfTwin. The comparison is exact and case matters: "MN_FILE_New" is found, "MN_FILE_NEW"
// gives null.
const CommandDef* FindCommand(std::string_view name) {
    auto it =
        std::find_if(std::begin(kCommands), std::end(kCommands), [&](const CommandDef& c) { return name == c.name; });
    // The end position must be tested before the iterator is turned into a pointer, as there is no
    // row there to point at.
    return it == std::end(kCommands) ? nullptr : &*it;
}

// Maps a pop-up item back to its main row, whichever of the three slots holds it:
// "PMN_FILE_DELETE1" sits in the second slot of MN_FILE_DELETE and returns that row.
// CommandStates::Get relies on this to let twins follow their main item.
const CommandDef* CommandOfTwin(std::string_view twin) {
    // Unused twin slots are empty strings, so without this test an empty name would match the
    // first row, MN_FILE.
    if (twin.empty()) return nullptr;
    // The loop variable has to stay a reference: its address is returned, and the address of a
    // copy would dangle. No twin name occurs twice in the table, so the first match is the only
    // one.
    for (const CommandDef& c : kCommands)
        for (const char* t : c.twins)
            if (twin == t) return &c;
    return nullptr;
}

// Takes the button's own name, not the command's: "btn_Cut" is found, "MN_EDIT_CUT" gives null.
// CommandStates::Get asks here last, after the command and twin lookups have failed.
const ToolButtonDef* FindToolButton(std::string_view name) {
    auto it = std::find_if(std::begin(kToolButtons), std::end(kToolButtons),
                           [&](const ToolButtonDef& b) { return name == b.name; });
    return it == std::end(kToolButtons) ? nullptr : &*it;
}

// The click override comes first, then the drop-down, then the command. btn_Cut has neither of the
// first two and yields MN_EDIT_CUT. btn_New has only a drop-down and yields an empty string, so a
// caller must take empty as "no command for this click". btn_IMAGE_DESPECLE yields its own name,
// which FindCommand does not know, so that result needs handling apart from the commands.
std::string ClickCommand(const ToolButtonDef& b) {
    // Reads the first character to test for an empty string, so table rows must hold "" and not a
    // null pointer in the click and drop-down columns.
    if (*b.click) return b.click;
    return *b.dropDown ? std::string() : std::string(b.command);
}

// Strips the keyboard mnemonic from a caption in either of two forms. "导出(&E)..." becomes "导出...",
// keeping the dots, and a caption such as "Save &as" becomes "Save as". It works on a copy, so the
// table's caption keeps its mnemonic.
std::string PlainCaption(std::string_view caption) {
    std::string out(caption);
    // The bracketed form has to go first; removing the bare "&" first would leave "文件(F)" from
    // "文件(&F)".
    size_t open = out.find("(&");
    if (open != std::string::npos) {
        size_t close = out.find(')', open);
        // The + 1 takes the closing bracket along. In UTF-8 "文件(&F)" has "(" at byte 6 and ")" at
        // byte 9, so 9 - 6 + 1 = 4 bytes go and "文件" remains. Without a closing bracket nothing is
        // cut here, and only the "&" is removed below.
        if (close != std::string::npos) out.erase(open, close - open + 1);
    }
    // Runs after a bracketed mnemonic was cut as well, so an "&" elsewhere in the caption is also
    // lost: "Q&A(&X)" gives "QA". Only the first one is erased, which turns a doubled "&&" into a
    // single "&".
    size_t amp = out.find('&');
    if (amp != std::string::npos) out.erase(amp, 1);
    return out;
}

}  // namespace docketeer::workspace::commands
