#include "docketeer/indexing/mail/mail_sender.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>

#include "platform/testing/temp_dir.h"

namespace docketeer::mail {
namespace {

using platform::testing::ReadText;
using platform::testing::TempDir;
using platform::testing::WriteText;

struct RecordingLauncher : Launcher {
    bool StartDetached(const std::string& program, const std::vector<std::string>& args) override {
        calls.push_back({program, args});
        return std::find(available.begin(), available.end(), program) != available.end();
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> calls;
    std::vector<std::string> available{"xdg-email", "xdg-open"};
};

TEST(MailSender, EachCopyIsOneAttachArgumentUnderItsShownName) {
    TempDir root;
    WriteText(root.path + "pages/P0000001.tif", "one");
    WriteText(root.path + "pages/P0000002.tif", "two");
    WriteText(root.path + "pages/P0000003.jpg", "three");
    RecordingLauncher launcher;
    MailSender sender(root.path, launcher);
    ASSERT_TRUE(sender.Send({{root.path + "pages/P0000001.tif", "a;b,c'd.tif"},
                             {root.path + "pages/P0000002.tif", "a;b,c'd.tif"},
                             {root.path + "pages/P0000003.jpg", "合同 3.jpg"}}));
    ASSERT_EQ(launcher.calls.size(), 1u);
    const std::string dir = sender.LastFolder();
    EXPECT_EQ(launcher.calls[0].first, "xdg-email");
    EXPECT_EQ(launcher.calls[0].second,
              (std::vector<std::string>{"--utf8", "--attach", dir + "a_b_c_d.tif", "--attach", dir + "a_b_c_d (2).tif",
                                        "--attach", dir + "合同 3.jpg"}));
    EXPECT_EQ(ReadText(dir + "a_b_c_d (2).tif"), "two");
    EXPECT_EQ(dir.rfind(root.path + "temp/mail/", 0), 0u);
}

TEST(MailSender, WithoutXdgEmailAnEmlIsOpenedAndWithoutAnyHandlerNothingHappens) {
    TempDir root;
    WriteText(root.path + "P0000001.tif", std::string("\x00\x01\x02tif", 6));
    RecordingLauncher launcher;
    launcher.available = {"xdg-open"};
    MailSender sender(root.path, launcher);
    ASSERT_TRUE(sender.Send({{root.path + "P0000001.tif", "1.tif"}}));
    ASSERT_EQ(launcher.calls.size(), 2u);
    EXPECT_EQ(launcher.calls[1].second, std::vector<std::string>{sender.LastFolder() + "message.eml"});
    std::string eml = ReadText(sender.LastFolder() + "message.eml");
    EXPECT_NE(eml.find("filename*=UTF-8''1.tif"), std::string::npos);
    EXPECT_NE(eml.find("AAECdGlm"), std::string::npos);  // base64 of the bytes

    launcher.available.clear();
    EXPECT_FALSE(sender.Send({{root.path + "P0000001.tif", "1.tif"}}));
    EXPECT_FALSE(sender.Send({}));
}

TEST(MailSender, OldCopiesGoNewOnesStay) {
    TempDir root;
    WriteText(root.path + "p.tif", "x");
    RecordingLauncher launcher;
    MailSender sender(root.path, launcher);
    sender.Send({{root.path + "p.tif", "p.tif"}});
    const std::string folder = sender.LastFolder();
    std::time_t now = std::time(nullptr);
    sender.RemoveOldCopies(now + 3600);
    EXPECT_TRUE(std::filesystem::exists(folder));
    sender.RemoveOldCopies(now + 2 * 24 * 3600);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(MailSender, SystemLauncherPassesArgumentsWithoutAShell) {
    TempDir dir;
    const std::string out = dir.path + "args";
    SystemLauncher launcher;
    // A shell would expand these; the argument must arrive as written.
    ASSERT_TRUE(launcher.StartDetached("sh", {"-c", "printf '%s' \"$1\" > \"$2\"", "sh", "$(touch x); a;b", out}));
    for (int i = 0; i < 200 && ReadText(out).empty(); ++i) ::usleep(10000);
    EXPECT_EQ(ReadText(out), "$(touch x); a;b");
    EXPECT_FALSE(launcher.StartDetached("no-such-program-here", {}));
}

}  // namespace
}  // namespace docketeer::mail
