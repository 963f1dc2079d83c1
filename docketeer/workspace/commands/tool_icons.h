// The tool buttons' images: a freedesktop standard icon name per button,
// looked up in the desktop's icon theme (Adwaita when it has none), or a
// short glyph where no standard icon says what the button does. One row per
// button of the command table; menu items with a button show the same image.
#pragma once

#include <span>
#include <string_view>

namespace docketeer::workspace::commands {

/// The theme used when the desktop names none, and the one searched after it.
inline constexpr const char* kIconTheme = "Adwaita";

struct ToolIconDef {
    const char* button;     // "btn_Cut"
    const char* themeIcon;  // freedesktop name ("edit-cut"), "" for none
    const char* glyph;      // drawn when there is no theme icon; distinct per button
};

std::span<const ToolIconDef> ToolIcons();
/// The row of a tool button; null when it has none.
const ToolIconDef* FindToolIcon(std::string_view button);

}  // namespace docketeer::workspace::commands
