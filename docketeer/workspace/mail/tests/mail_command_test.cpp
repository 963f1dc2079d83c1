// The e-mail command in the running main window: the selected pages reach
// the launcher as copies named by their captions, one --attach each.
#include <sys/stat.h>
#include <utime.h>
#include <QtTest>
#include <mutex>

#include "docketeer/workspace/mail/mail_binding.h"
#include "docketeer/workspace/pageops/tests/workspace_fixture.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::mail {
namespace {

// Records the programs run on the worker thread and answers exit 0.
class Recording : public Launcher {
public:
    using Call = std::pair<std::string, std::vector<std::string>>;
    int Run(const std::string& program, const std::vector<std::string>& args) override {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({program, args});
        return 0;
    }
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::vector<Call> calls_;
};

class MailCommandTest : public testing::WorkspaceTest {
protected:
    // Runs the event loop until `done` holds or five seconds passed.
    template <class F>
    static bool WaitFor(F done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        QCoreApplication::processEvents();
        return done();
    }
    // Lets a hand-over that was started run to its end.
    static void Settle() {
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
    }
    // A PATH of its own holding stand-ins for xdg-email and xdg-open.
    struct FakeTools {
        explicit FakeTools(const std::string& xdgEmail, const std::string& xdgOpen) {
            for (auto [name, body] : {std::pair{"xdg-email", xdgEmail}, std::pair{"xdg-open", xdgOpen}}) {
                const std::string path = dir.path + name;
                platform::testing::WriteText(path, "#!/bin/sh\n" + body + "\n");
                ::chmod(path.c_str(), 0755);
            }
            const char* p = std::getenv("PATH");
            oldPath = p ? p : "";
            ::setenv("PATH", (dir.path + ":/usr/bin:/bin").c_str(), 1);
        }
        ~FakeTools() { ::setenv("PATH", oldPath.c_str(), 1); }
        platform::testing::TempDir dir;
        std::string oldPath;
    };
};

TEST_F(MailCommandTest, SelectedPagesGoAsCopiesInListOrder) {
    MakePages({20, 60, 100});
    auto& c = Commands<MailCommands>("MailCommands");
    std::shared_ptr<Launcher> system = c.launcher;
    auto rec = std::make_shared<Recording>();
    c.launcher = rec;
    Select({});
    Form().Action("MN_FILE_EMAIL")->trigger();
    Settle();
    EXPECT_TRUE(rec->Calls().empty());

    Select({0, 2});
    ASSERT_TRUE(Form().Action("MN_FILE_EMAIL")->isEnabled());
    Form().Action("MN_FILE_EMAIL")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !rec->Calls().empty(); }));
    const std::vector<Recording::Call> calls = rec->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "xdg-email");
    const std::vector<std::string>& args = calls[0].second;
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[0], "--utf8");
    EXPECT_EQ(args[1], "--attach");
    EXPECT_EQ(std::filesystem::path(args[2]).filename(), "1.jpg");
    EXPECT_EQ(std::filesystem::path(args[4]).filename(), "3.jpg");
    EXPECT_EQ(platform::testing::ReadText(args[4]), platform::testing::ReadText(Form().FImageManager()->PagePath(2)));
    EXPECT_TRUE(ui_->boxes.empty());
    c.launcher = system;
}

// xdg-email is there but finds no mail program (exit 3): the message file
// goes to the desktop; when nothing opens that either, the operator is told.
TEST_F(MailCommandTest, AnXdgEmailThatExits3FallsBackOrSaysNoMailProgramIsSetUp) {
    MakePages({20, 60});
    Select({1});
    {
        FakeTools tools("exit 3", "exit 3");
        Form().Action("MN_FILE_EMAIL")->trigger();
        ASSERT_TRUE(WaitFor([&] { return !ui_->boxes.empty(); }));
        EXPECT_NE(ui_->boxes[0].text.find("没有设置邮件程序"), std::string::npos) << ui_->boxes[0].text;
        EXPECT_EQ(ui_->boxes[0].caption, common::kCaptionError);
    }
    ui_->boxes.clear();
    {
        // The stand-in desktop opener keeps what it was given.
        platform::testing::TempDir out;
        FakeTools tools("exit 3", "printf '%s' \"$1\" > '" + out.path + "opened'");
        Form().Action("MN_FILE_EMAIL")->trigger();
        ASSERT_TRUE(WaitFor([&] { return !platform::testing::ReadText(out.path + "opened").empty(); }));
        const std::string eml = platform::testing::ReadText(out.path + "opened");
        EXPECT_EQ(std::filesystem::path(eml).filename(), "message.eml");
        EXPECT_NE(platform::testing::ReadText(eml).find("filename*=UTF-8''2.jpg"), std::string::npos);
        Settle();
        EXPECT_TRUE(ui_->boxes.empty());
    }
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
