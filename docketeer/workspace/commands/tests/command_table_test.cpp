#include "docketeer/workspace/commands/command_table.h"
#include "docketeer/workspace/commands/tool_icons.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

namespace docketeer::workspace::commands {
namespace {

TEST(CommandTable, NamesAreUniqueAndParentsAreMenus) {
    std::set<std::string> names;
    for (const CommandDef& c : Commands()) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        if (*c.parent) {
            const CommandDef* p = FindCommand(c.parent);
            ASSERT_NE(p, nullptr) << c.name;
            EXPECT_TRUE(p->flags & kSubmenu) << c.name;
        }
        for (const char* t : c.twins) {
            if (*t) {
                EXPECT_TRUE(names.insert(t).second || std::string(t) == c.name) << t;
            }
        }
    }
    for (const ToolButtonDef& b : ToolButtons()) {
        EXPECT_TRUE(names.insert(b.name).second) << b.name;
        EXPECT_NE(FindCommand(b.command), nullptr) << b.name;
    }
}

// Every button has exactly one image, a theme icon or one of our own, and
// no two buttons look alike.
TEST(CommandTable, EveryToolButtonHasAnImageOfItsOwn) {
    std::set<std::string> icons;
    for (const ToolButtonDef& b : ToolButtons()) {
        const ToolIconDef* d = FindToolIcon(b.name);
        ASSERT_NE(d, nullptr) << b.name;
        EXPECT_NE(*d->themeIcon == '\0', *d->ownIcon == '\0') << b.name;
        EXPECT_TRUE(icons.insert(std::string(d->themeIcon) + d->ownIcon).second) << b.name;
    }
    EXPECT_EQ(ToolIcons().size(), ToolButtons().size());  // no row for a button that is gone
}

// The hot key of a caption ("删除(&D)" gives 'D'), upper case; 0 for none.
char HotKey(const std::string& caption) {
    const size_t amp = caption.find('&');
    if (amp == std::string::npos || amp + 1 >= caption.size()) return 0;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[amp + 1])));
}

// Every item of the main menu, top-level menus included, opens by a key of
// its own within its menu.
TEST(CommandTable, EveryMainMenuItemHasAHotKeyOfItsOwnInItsMenu) {
    std::map<std::string, std::map<char, std::string>> menus;  // menu -> hot key -> item
    for (const CommandDef& c : Commands()) {
        if (c.flags & kPopupOnly) continue;
        const char key = HotKey(c.caption);
        EXPECT_NE(key, 0) << c.name << " " << c.caption;
        if (!key) continue;
        auto [at, added] = menus[c.parent].emplace(key, c.name);
        EXPECT_TRUE(added) << c.caption << " and " << FindCommand(at->second)->caption << " in "
                           << (*c.parent ? c.parent : "the menu bar");
    }
    // In the pop-ups too, but for the page list's image menu and insert
    // scan, whose keys are the ones they are known by in their own menus.
    for (int p = 0; p < kPopupCount; ++p) {
        std::map<char, std::string> keys;
        for (const char* item : PopupLayout(static_cast<Popup>(p))) {
            const CommandDef* c = CommandOfTwin(item);
            if (!c) continue;
            const char key = HotKey(c->caption);
            EXPECT_TRUE(key != 0 || p == kNewPopup) << item;
            if (!key) continue;
            auto [at, added] = keys.emplace(key, c->caption);
            const std::set<std::string> known = {at->second, c->caption};
            const std::set<std::string> kept = {"图像(&I)", "插入扫描(&I)"};
            EXPECT_TRUE(added || known == kept) << c->caption << " and " << at->second << " in " << kPopupNames[p];
        }
    }
    // The hot keys the captions are known by stay.
    for (const char* kept : {"导入页面(&I)", "去黑边(&H)", "帮助(&H)", "图像(&I)", "25%(&2)"}) {
        bool found = false;
        for (const CommandDef& c : Commands()) found = found || std::string(c.caption) == kept;
        EXPECT_TRUE(found) << kept;
    }
}

TEST(CommandTable, PopupLayoutsNameTwins) {
    for (int p = 0; p < kPopupCount; ++p)
        for (const char* item : PopupLayout(static_cast<Popup>(p))) {
            if (std::string(item) == "-") continue;
            const CommandDef* c = CommandOfTwin(item);
            ASSERT_NE(c, nullptr) << item;
            EXPECT_STREQ(c->twins[p], item);
        }
    // The page-list pop-up's image submenu mirrors the whole image menu.
    for (const CommandDef& c : Commands()) {
        if (std::string(c.parent) == "MN_IMAGE") {
            EXPECT_STRNE(c.twins[kListPopup], "") << c.name;
        }
    }
}

TEST(CommandTable, CarriesTheShortcutsAndStartingStates) {
    struct Row {
        const char* name;
        const char* shortcut;
        bool disabled;
    };
    const Row rows[] = {
        {"MN_FILE_EXPORT", "Ctrl+E", false},   {"MN_FILE_RENAME", "F2", false},
        {"MN_FILE_DELETE", "Del", false},      {"MN_VIEW_SCANNER", "F3", false},
        {"MN_SCANNER_APPENDSCAN", "F7", true}, {"MN_IMAGE_CLEAROUTSIDE", "Ctrl+W", true},
        {"MN_HELP_CONTENT", "F1", false},      {"MN_FILE_NewFolder", "", true},
    };
    for (const Row& r : rows) {
        const CommandDef* c = FindCommand(r.name);
        ASSERT_NE(c, nullptr) << r.name;
        EXPECT_STREQ(c->shortcut, r.shortcut) << r.name;
        EXPECT_EQ((c->flags & kStartsDisabled) != 0, r.disabled) << r.name;
    }
}

TEST(CommandTable, PlainCaptionDropsHotKeys) {
    EXPECT_EQ(PlainCaption("新建文件类型(&T)"), "新建文件类型");
    EXPECT_EQ(PlainCaption("导出(&E)..."), "导出...");
    EXPECT_EQ(PlainCaption("剪切"), "剪切");
    EXPECT_EQ(PlainCaption("&Open"), "Open");
}

}  // namespace
}  // namespace docketeer::workspace::commands
