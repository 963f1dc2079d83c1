// The tool buttons' images: a freedesktop icon name per button, looked up in
// the desktop's icon theme and then in Breeze beside it, or one of our own
// icons (drawn in the same style) where no theme has one for what the
// button does. One row per button of the command table; menu items with a
// button show the same image.
#pragma once

#include <span>
#include <string_view>

namespace docketeer::workspace::commands {

/// The theme used when the desktop names none.
inline constexpr const char* kIconTheme = "Adwaita";
/// The theme searched after the desktop's: it has icons for image work
/// (crop, rotate, noise reduction, invert) that the plain themes lack.
inline constexpr const char* kFallbackIconTheme = "breeze";
/// Where our own icons are: kOwnIconPrefix + name + ".svg".
inline constexpr const char* kOwnIconPrefix = ":/icons/";

struct ToolIconDef {
    const char* button;     // "btn_Cut"
    const char* themeIcon;  // freedesktop or Breeze name ("edit-cut"), "" for none
    const char* ownIcon;    // our own icon ("dk-deskew") where no theme has one, else ""
};

std::span<const ToolIconDef> ToolIcons();
/// The row of a tool button; null when it has none.
const ToolIconDef* FindToolIcon(std::string_view button);

}  // namespace docketeer::workspace::commands
