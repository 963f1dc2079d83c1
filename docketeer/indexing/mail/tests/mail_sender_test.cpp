/*
 * Checks the hand-over of pages with a launcher that records calls instead of starting programs,
 * so no mail client is needed. Each test builds its files in a temporary archive, calls Send and
 * compares the outcome, the recorded arguments and the files left in LastFolder. Ageing is tested
 * by passing a later time to RemoveOldCopies. The last test alone starts real processes, through
 * SystemLauncher and sh.
 */
#include "docketeer/indexing/mail/mail_sender.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/testing/temp_dir.h"

namespace docketeer::mail {
namespace {

using platform::testing::ReadText;
using platform::testing::TempDir;
using platform::testing::WriteText;

// Answers each program with its exit status; a program without one is missing.
struct RecordingLauncher : Launcher {
    // The call is recorded before the status is looked up, so attempts to run a missing program
    // count in `calls` too.
    int Run(const std::string& program, const std::vector<std::string>& args) override {
        calls.push_back({program, args});
        auto it = exitStatus.find(program);
        return it == exitStatus.end() ? kNotStarted : it->second;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> calls;
    // Both programs succeed unless a test changes the map.
    std::map<std::string, int> exitStatus{{"xdg-email", 0}, {"xdg-open", 0}};
};

TEST(MailSender, EachCopyIsOneAttachArgumentUnderItsShownName) {
    TempDir root;
    WriteText(root.path + "pages/P0000001.tif", "one");
    WriteText(root.path + "pages/P0000002.tif", "two");
    WriteText(root.path + "pages/P0000003.jpg", "three");
    RecordingLauncher launcher;
    MailSender sender(root.path, launcher);
    // The first two pages share a caption. Both clean up to "a_b_c_d.tif", so the second has to be
    // numbered, while the Chinese name with its space must come through unchanged.
    ASSERT_EQ(sender.Send({{root.path + "pages/P0000001.tif", "a;b,c'd.tif"},
                           {root.path + "pages/P0000002.tif", "a;b,c'd.tif"},
                           {root.path + "pages/P0000003.jpg", "合同 3.jpg"}}),
              MailOutcome::kHandedOver);
    ASSERT_EQ(launcher.calls.size(), 1u);
    const std::string dir = sender.LastFolder();
    EXPECT_EQ(launcher.calls[0].first, "xdg-email");
    EXPECT_EQ(launcher.calls[0].second,
              (std::vector<std::string>{"--utf8", "--attach", dir + "a_b_c_d.tif", "--attach", dir + "a_b_c_d (2).tif",
                                        "--attach", dir + "合同 3.jpg"}));
    // The content shows that the numbered copy is the second page and not the first one copied
    // twice.
    EXPECT_EQ(ReadText(dir + "a_b_c_d (2).tif"), "two");
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(dir.rfind(root.path + "temp/mail/", 0), 0u);
}

// xdg-email missing (not started) or failing (3: no mail program set up,
// 4: failed): the .eml goes to the desktop; when that fails too, the outcome
// says so and names no success.
TEST(MailSender, AFailingXdgEmailFallsBackToTheEmlThenToTheMessage) {
    TempDir root;
    // The explicit length of 6 keeps the leading zero byte; without it the string would end before
    // its first character.
    WriteText(root.path + "P0000001.tif", std::string("\x00\x01\x02tif", 6));
    struct Row {
        int xdgEmail, xdgOpen;  // exit statuses; kNotStarted: missing
        MailOutcome want;
    } rows[] = {
        {0, 0, MailOutcome::kHandedOver},
        {Launcher::kNotStarted, 0, MailOutcome::kEmlOpened},
        {3, 0, MailOutcome::kEmlOpened},
        {4, 0, MailOutcome::kEmlOpened},
        {3, 3, MailOutcome::kNoMailProgram},
        {3, Launcher::kNotStarted, MailOutcome::kNoMailProgram},
        {Launcher::kNotStarted, Launcher::kNotStarted, MailOutcome::kNoMailProgram},
    };
    // The rows share one archive and usually one second, so this also relies on Send finding a new
    // folder name each time.
    for (const Row& r : rows) {
        RecordingLauncher launcher;
        // Drops the default successes, so that a program not entered below answers kNotStarted.
        launcher.exitStatus.clear();
        if (r.xdgEmail != Launcher::kNotStarted) launcher.exitStatus["xdg-email"] = r.xdgEmail;
        if (r.xdgOpen != Launcher::kNotStarted) launcher.exitStatus["xdg-open"] = r.xdgOpen;
        MailSender sender(root.path, launcher);
        EXPECT_EQ(sender.Send({{root.path + "P0000001.tif", "1.tif"}}), r.want) << r.xdgEmail << " " << r.xdgOpen;
        // Once xdg-email has accepted the message, a second launch would show the user the same
        // mail twice.
        if (r.want == MailOutcome::kHandedOver) {
            EXPECT_EQ(launcher.calls.size(), 1u);
            continue;
        }
        ASSERT_EQ(launcher.calls.size(), 2u);
        EXPECT_EQ(launcher.calls[1].first, "xdg-open");
        EXPECT_EQ(launcher.calls[1].second, std::vector<std::string>{sender.LastFolder() + "message.eml"});
        std::string eml = ReadText(sender.LastFolder() + "message.eml");
        EXPECT_NE(eml.find("filename*=UTF-8''1.tif"), std::string::npos);
        // Bytes 00 01 02 encode to "AAEC" and "tif" to "dGlm".
        EXPECT_NE(eml.find("AAECdGlm"), std::string::npos);  // base64 of the bytes
    }
    RecordingLauncher launcher;
    // An empty list returns before a folder is made; a page that cannot be copied returns after
    // it. Neither may reach a program, which the empty call list confirms.
    EXPECT_EQ(MailSender(root.path, launcher).Send({}), MailOutcome::kNothingToSend);
    EXPECT_EQ(MailSender(root.path, launcher).Send({{root.path + "gone.tif", "1.tif"}}), MailOutcome::kNothingToSend);
    EXPECT_TRUE(launcher.calls.empty());
    // Outcomes that need no word to the operator give an empty message.
    EXPECT_EQ(MailOutcomeMessage(MailOutcome::kHandedOver, "/f/"), "");
    EXPECT_EQ(MailOutcomeMessage(MailOutcome::kEmlOpened, "/f/"), "");
    EXPECT_NE(MailOutcomeMessage(MailOutcome::kNoMailProgram, "/f/").find("没有设置邮件程序"), std::string::npos);
}

TEST(MailSender, OldCopiesGoNewOnesStay) {
    TempDir root;
    WriteText(root.path + "p.tif", "x");
    RecordingLauncher launcher;
    MailSender sender(root.path, launcher);
    sender.Send({{root.path + "p.tif", "p.tif"}});
    const std::string folder = sender.LastFolder();
    std::time_t now = std::time(nullptr);
    // An hour is inside the 24-hour limit and two days are beyond it. The clock value moves, while
    // the folder's own time stays as Send left it.
    sender.RemoveOldCopies(now + 3600);
    EXPECT_TRUE(std::filesystem::exists(folder));
    sender.RemoveOldCopies(now + 2 * 24 * 3600);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(MailSender, SystemLauncherPassesArgumentsWithoutAShellAndReportsTheExitStatus) {
    TempDir dir;
    const std::string out = dir.path + "args";
    SystemLauncher launcher;
    // A shell would expand these; the argument must arrive as written.
    EXPECT_EQ(launcher.Run("sh", {"-c", "printf '%s' \"$1\" > \"$2\"", "sh", "$(touch x); a;b", out}), 0);
    EXPECT_EQ(ReadText(out), "$(touch x); a;b");
    EXPECT_EQ(launcher.Run("sh", {"-c", "exit 3"}), 3);
    // A missing program must be told apart from one that ran and failed, hence kNotStarted and not
    // an exit status.
    EXPECT_EQ(launcher.Run("no-such-program-here", {}), Launcher::kNotStarted);
}

}  // namespace
}  // namespace docketeer::mail
