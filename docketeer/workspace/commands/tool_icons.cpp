#include "docketeer/workspace/commands/tool_icons.h"

#include <algorithm>
#include <iterator>

namespace docketeer::workspace::commands {

namespace {

// Standard freedesktop icon names (and the common device names). Every
// button also has a glyph, drawn when the theme lacks the icon; buttons with
// no fitting standard icon have the glyph alone.
const ToolIconDef kToolIcons[] = {
    {"btn_New", "document-new", "新"},
    {"btn_AppendImport", "insert-image", "入"},
    {"btn_Export", "document-save-as", "出"},
    {"btn_Cut", "edit-cut", "剪"},
    {"btn_COPY", "edit-copy", "复"},
    {"btn_PASTE", "edit-paste", "粘"},
    {"btn_DELETE", "edit-delete", "删"},
    {"btn_SCANNER_APPENDSCAN", "scanner", "扫"},
    {"btn_SCANNER_INSERTSCAN", "", "插"},
    {"btn_SCANNER_REPLACESCAN", "", "重"},
    {"btn_INVERSE", "", "反"},
    {"btn_MIRROR", "object-flip-horizontal", "镜"},
    {"btn_FLIP", "object-flip-vertical", "翻"},
    {"btn_ROTATE_L90", "object-rotate-left", "左"},
    {"btn_ROTATE_R90", "object-rotate-right", "右"},
    {"btn_ROTATE_180", "", "180"},
    {"btn_IMAGE_RATATE_CUSTOM", "", "任"},
    {"btn_IMAGE_AUTOROTATE", "", "转"},
    {"btn_Image_ClearInside", "", "内"},
    {"btn_image_clearoutside", "", "外"},
    {"btn_IMAGE_CROP", "", "裁"},
    {"btn_IMAGE_AUTOCROP", "", "智"},
    {"btn_IMAGE_DESKEW", "", "纠"},
    {"btn_IMAGE_DESPECLE", "", "污"},
    {"btn_IMAGE_REMOVEBLACKBORDER", "", "边"},
    {"btn_IMAGE_TEXT", "format-text-bold", "字"},
    {"btn_IMAGE_SEARCHBLANKPAGE", "edit-find", "空"},
    {"btn_VIEW_ZOOM", "zoom-in", "放"},
    {"btn_VIEW_DRAG", "", "拖"},
    {"btn_VIEW_SELECT", "", "选"},
};

}  // namespace

std::span<const ToolIconDef> ToolIcons() { return kToolIcons; }

const ToolIconDef* FindToolIcon(std::string_view button) {
    auto it = std::find_if(std::begin(kToolIcons), std::end(kToolIcons),
                           [&](const ToolIconDef& d) { return button == d.button; });
    return it == std::end(kToolIcons) ? nullptr : &*it;
}

}  // namespace docketeer::workspace::commands
