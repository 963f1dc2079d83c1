// The e-mail command in the running main window: the selected pages reach
// the launcher as copies named by their captions, one --attach each.
#include <sys/stat.h>
#include <utime.h>
#include <QtTest>

#include "docketeer/workspace/mail/mail_binding.h"
#include "docketeer/workspace/pageops/tests/workspace_fixture.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::mail {
namespace {

class Recording : public Launcher {
public:
    bool StartDetached(const std::string& program, const std::vector<std::string>& args) override {
        calls.push_back({program, args});
        return true;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> calls;
};

class MailCommandTest : public testing::WorkspaceTest {};

TEST_F(MailCommandTest, SelectedPagesGoAsCopiesInListOrder) {
    MakePages({20, 60, 100});
    auto& c = Commands<MailCommands>("MailCommands");
    Launcher* system = c.launcher;
    Recording rec;
    c.launcher = &rec;
    Select({});
    Form().Action("MN_FILE_EMAIL")->trigger();
    EXPECT_TRUE(rec.calls.empty());

    Select({0, 2});
    ASSERT_TRUE(Form().Action("MN_FILE_EMAIL")->isEnabled());
    Form().Action("MN_FILE_EMAIL")->trigger();
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].first, "xdg-email");
    const std::vector<std::string>& args = rec.calls[0].second;
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[0], "--utf8");
    EXPECT_EQ(args[1], "--attach");
    EXPECT_EQ(std::filesystem::path(args[2]).filename(), "1.jpg");
    EXPECT_EQ(std::filesystem::path(args[4]).filename(), "3.jpg");
    EXPECT_EQ(platform::testing::ReadText(args[4]), platform::testing::ReadText(Form().FImageManager()->PagePath(2)));
    c.launcher = system;
}

TEST_F(MailCommandTest, CopiesOlderThanADayGoAtStartUp) {
    auto& c = Commands<MailCommands>("MailCommands");
    std::string mail = ws_->Paths().archiveRoot;
    if (mail.back() != '/') mail += '/';
    mail += "temp/mail/";
    std::filesystem::create_directories(mail + "old");
    std::filesystem::create_directories(mail + "new");
    struct utimbuf old {};
    old.actime = old.modtime = std::time(nullptr) - 2 * 24 * 3600;
    ::utime((mail + "old").c_str(), &old);
    c.RemoveOldCopies();
    EXPECT_FALSE(std::filesystem::exists(mail + "old"));
    EXPECT_TRUE(std::filesystem::exists(mail + "new"));
}

}  // namespace
}  // namespace docketeer::mail
