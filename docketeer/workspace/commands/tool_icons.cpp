/*
 * Holds the fixed table that gives each tool button its image, and the two ways to read it: the
 * whole table or the row of one button. A row fills either the theme name or the name of an own
 * icon and leaves the other empty. The table is constant and lives as long as the program, so
 * callers may keep the span, the row pointers and the strings in them.
 */
#include "docketeer/workspace/commands/tool_icons.h"

#include <algorithm>
#include <iterator>

namespace docketeer::workspace::commands {

namespace {

// Standard freedesktop names where they fit, Breeze's names for image
// work, our own icons for the rest.
const ToolIconDef kToolIcons[] = {
    {"btn_New", "document-new", ""},
    {"btn_AppendImport", "document-import", ""},
    {"btn_Export", "document-export", ""},
    {"btn_Cut", "edit-cut", ""},
    {"btn_COPY", "edit-copy", ""},
    {"btn_PASTE", "edit-paste", ""},
    {"btn_DELETE", "edit-delete", ""},
    {"btn_SCANNER_APPENDSCAN", "document-scan", ""},
    {"btn_SCANNER_INSERTSCAN", "", "dk-scan-insert"},
    {"btn_SCANNER_REPLACESCAN", "", "dk-scan-replace"},
    {"btn_INVERSE", "color-mode-invert-image", ""},
    {"btn_MIRROR", "object-flip-horizontal", ""},
    {"btn_FLIP", "object-flip-vertical", ""},
    {"btn_ROTATE_L90", "object-rotate-left", ""},
    {"btn_ROTATE_R90", "object-rotate-right", ""},
    {"btn_ROTATE_180", "", "dk-rotate-180"},
    {"btn_IMAGE_RATATE_CUSTOM", "freerotation", ""},
    {"btn_IMAGE_AUTOROTATE", "text_rotation", ""},
    {"btn_Image_ClearInside", "edit-clear", ""},
    {"btn_image_clearoutside", "", "dk-clear-outside"},
    {"btn_IMAGE_CROP", "transform-crop", ""},
    {"btn_IMAGE_AUTOCROP", "transform-crop-and-resize", ""},
    {"btn_IMAGE_DESKEW", "", "dk-deskew"},
    {"btn_IMAGE_DESPECLE", "tool_color_eraser", ""},
    {"btn_IMAGE_REMOVEBLACKBORDER", "", "dk-remove-border"},
    {"btn_IMAGE_TEXT", "format-text-bold", ""},
    {"btn_IMAGE_SEARCHBLANKPAGE", "edit-find", ""},
    {"btn_VIEW_ZOOM", "zoom-in", ""},
    {"btn_VIEW_DRAG", "hand", ""},
    {"btn_VIEW_SELECT", "select-rectangular", ""},
};

}  // namespace

// The span refers to the table itself; nothing is copied.
std::span<const ToolIconDef> ToolIcons() { return kToolIcons; }

// Compares the whole name, case included: "btn_Cut" finds its row, "btn_CUT" gives null. The mixed
// spellings in the table therefore have to stay as the buttons use them.
const ToolIconDef* FindToolIcon(std::string_view button) {
    auto it = std::find_if(std::begin(kToolIcons), std::end(kToolIcons),
                           [&](const ToolIconDef& d) { return button == d.button; });
    return it == std::end(kToolIcons) ? nullptr : &*it;
}

}  // namespace docketeer::workspace::commands
