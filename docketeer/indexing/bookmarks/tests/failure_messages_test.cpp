// What the operator reads when a bookmark file or Bookmarks.xml cannot be
// read or written: the program's own Chinese message first, the system's
// reason after it, and no English text of ours anywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "docketeer/indexing/bookmarks/bookmark_panel.h"
#include "docketeer/indexing/bookmarks/common_bookmarks.h"
#include "docketeer/indexing/bookmarks/template_editor.h"
#include "docketeer/indexing/bookmarks/testing/fake_pages.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::bookmarks {
namespace {

using platform::testing::TempDir;
using platform::testing::WriteText;

// `text` without `remove` (paths, the system's reason) has ASCII letters.
bool HasLatinBesides(std::string text, const std::vector<std::string>& remove) {
    for (const std::string& r : remove)
        for (size_t at; !r.empty() && (at = text.find(r)) != std::string::npos;) text.erase(at, r.size());
    for (char c : text)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return false;
}

struct Case {
    const char* name;
    const char* start;   ///< the message begins with this
    const char* reason;  ///< the system's reason ends it (null: a parser's text follows)
    // Makes the failure happen in `dir`; returns the messages shown.
    std::function<std::vector<std::string>(const std::string& dir)> run;
};

std::vector<std::string> Texts(const common::RecordingMessageSink& ui) {
    std::vector<std::string> out;
    for (const auto& b : ui.boxes) out.push_back(b.text);
    return out;
}

// The template editor's import of "in.xml" in `dir`: the messages shown.
std::vector<std::string> ImportMessages(const std::string& dir) {
    CommonBookmarks b(dir);
    b.Load();
    b.EnsureSection(CommonBookmarks::kTemplates);
    common::RecordingMessageSink ui;
    TemplateEditorModel editor(b, ui);
    editor.Show();
    editor.Import(dir + "in.xml");
    return Texts(ui);
}

TEST(FailureMessages, ChineseMessageFirstAndTheSystemsReasonAfterIt) {
    const std::string isDir = std::strerror(EISDIR);
    const Case cases[] = {
        {"bookmark file unreadable", "无法读取书签文件", isDir.c_str(),
         [](const std::string& dir) {
             ::mkdir((dir + "F").c_str(), 0700);
             ::mkdir((dir + "F/bookmark.dat").c_str(), 0700);
             testing::FakePages pages(0);
             common::RecordingMessageSink ui;
             BookmarkPanelModel panel(pages, ui);
             panel.LoadFileBookmarks(dir + "F/bookmark.dat");
             return Texts(ui);
         }},
        {"bookmark file not saved", "书签保存失败", isDir.c_str(),
         [](const std::string& dir) {
             ::mkdir((dir + "F").c_str(), 0700);
             testing::FakePages pages(0);
             common::RecordingMessageSink ui;
             BookmarkPanelModel panel(pages, ui);
             panel.LoadFileBookmarks(dir + "F/bookmark.dat");
             panel.AddBookmark("甲", false);
             ::mkdir((dir + "F/bookmark.dat").c_str(), 0700);
             panel.SaveFileBookmarks();
             return Texts(ui);
         }},
        {"Bookmarks.xml not saved", "无法写入文件", isDir.c_str(),
         [](const std::string& dir) {
             CommonBookmarks b(dir);
             b.Load();
             ::mkdir((dir + "Bookmarks.xml").c_str(), 0700);
             EditBookmarksModel editor(b);
             editor.Show();
             editor.SetLines({"甲"});
             return std::vector<std::string>{editor.Ok()};
         }},
        {"template file unreadable", "无法读取文件", isDir.c_str(),
         [](const std::string& dir) {
             ::mkdir((dir + "in.xml").c_str(), 0700);
             return ImportMessages(dir);
         }},
        {"template file malformed", "文件格式不正确！", nullptr,
         [](const std::string& dir) {
             WriteText(dir + "in.xml", "<Templates><Template text=\"Z\">");
             return ImportMessages(dir);
         }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> shown;
        try {
            shown = c.run(dir.path);
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": not shown: " << e.what();
            continue;
        }
        ASSERT_EQ(shown.size(), 1u) << c.name;
        const std::string& m = shown[0];
        EXPECT_EQ(m.rfind(c.start, 0), 0u) << c.name << ": " << m;
        if (c.reason) {
            EXPECT_TRUE(m.size() >= std::strlen(c.reason) && m.ends_with(c.reason)) << c.name << ": " << m;
            const std::string& d = dir.path;
            EXPECT_FALSE(HasLatinBesides(m, {d + "F/bookmark.dat", d + "Bookmarks.xml", d + "in.xml", d, c.reason}))
                << c.name << ": " << m;
        } else {
            // The parser's own text follows the message, with its line.
            EXPECT_NE(m.find("第 1 行"), std::string::npos) << c.name << ": " << m;
        }
    }
}

}  // namespace
}  // namespace docketeer::bookmarks
