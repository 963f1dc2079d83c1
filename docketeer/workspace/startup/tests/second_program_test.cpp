// Two programs on one program folder: the program itself runs as the first,
// in a process of its own, with a scanned page of its batch in the work
// folder; a second start here is refused and leaves that page where it is,
// until the first is killed.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtTest>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "docketeer/workspace/scanpanel/scan_templates.h"
#include "docketeer/workspace/testing/started_workspace.h"
#include "platform/fs/process_lock.h"

namespace docketeer::workspace::startup {
namespace {

namespace fs = std::filesystem;
using testing::StartedWorkspace;

// The program, started on the program folder the test set up; -1 when it
// could not be started.
pid_t StartProgram() {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(DOCKETEER_PROGRAM, DOCKETEER_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits until the program has made its scan panel (its templates file
// appears then), long after its start-up clean-up; false when it ended first.
bool WaitForPanel(pid_t pid, const std::string& appDir) {
    for (int i = 0; i < 6000; ++i) {
        if (fs::exists(appDir + scanpanel::kScanXml)) return true;
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(SecondProgram, IsRefusedNamingTheArchiveAndLeavesTheFirstsScanAloneUntilTheFirstIsKilled) {
    StartedWorkspace second("second_program");
    const fs::path root = second.base / "root";
    const pid_t first = StartProgram();
    ASSERT_GT(first, 0);
    const bool up = WaitForPanel(first, second.appDir);
    if (!up) kill(first, SIGKILL);
    ASSERT_TRUE(up);
    // The first program's batch: a scanned page and its thumbnail on their way into the archive.
    const fs::path page = root / "temp" / "1.tif";
    const fs::path thumb = root / "temp" / "thumb1.bmp";
    std::ofstream(page.string()) << "page";
    std::ofstream(thumb.string()) << "thumb";

    const bool started = second.Start();
    EXPECT_FALSE(started);
    ASSERT_EQ(second.ui.boxes.size(), 1u);
    EXPECT_EQ(second.ui.boxes[0].caption, "错误");
    EXPECT_NE(second.ui.boxes[0].text.find(root.string()), std::string::npos) << second.ui.boxes[0].text;
    EXPECT_TRUE(fs::exists(page));
    EXPECT_TRUE(fs::exists(thumb));
    EXPECT_FALSE(fs::exists(root / "扫描恢复"));

    // Killed, the first frees the archive: the next start settles what it left.
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    second.ui.boxes.clear();
    if (second.form) second.form->close();
    second.form = nullptr;
    second.ws.reset();
    ASSERT_TRUE(second.Start());
    EXPECT_FALSE(fs::exists(page));
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "扫描恢复"), fs::directory_iterator()), 1);
}

// A scanned page of a batch that has not reached the archive yet, in the
// work folder of the archive at `root`.
fs::path StrandedPage(const fs::path& root) {
    fs::create_directories(root / "temp");
    std::ofstream((root / "temp" / "1.tif").string()) << "page";
    return root / "temp" / "1.tif";
}

// How InitPaths of a workspace over the current program folder ended.
std::string InitPathsOutcome(Workspace& ws) {
    try {
        return ws.InitPaths() ? "opened" : "declined";
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(SecondProgram, IsRefusedByInitPathsWhileTheArchiveLockIsHeld) {
    StartedWorkspace s("held_lock");
    const fs::path root = s.base / "root";
    const fs::path page = StrandedPage(root);
    platform::fs::ProcessLock running;  // the other program's
    ASSERT_EQ(running.TryTake((root / ".docketeer.lock").string()), platform::fs::ProcessLock::Result::kTaken);
    Workspace ws({&s.ui, &s.opener, {}});
    EXPECT_EQ(InitPathsOutcome(ws), database::ArchiveInUseMessage(root.string() + "/"));
    EXPECT_TRUE(fs::exists(page));
    EXPECT_FALSE(fs::exists(root / "扫描恢复"));
}

// An archive shared through a folder every account may write: the program
// of another account is refused while the owner's runs.
TEST(SecondProgram, OfAnotherAccountIsRefusedByInitPaths) {
    if (geteuid() != 0) GTEST_SKIP() << "a second account needs a start as root";
    const passwd* other = getpwnam("nobody");
    if (!other || other->pw_uid == 0) GTEST_SKIP() << "no unprivileged account to start as";
    StartedWorkspace s("other_account");
    const fs::path root = s.base / "root";
    fs::permissions(root, fs::perms::all);
    Workspace first({&s.ui, &s.opener, {}});
    ASSERT_EQ(InitPathsOutcome(first), "opened");

    int told[2];
    ASSERT_EQ(pipe(told), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(told[0]);
        std::string outcome = "could not become the other account";
        if (setgroups(0, nullptr) == 0 && setgid(other->pw_gid) == 0 && setuid(other->pw_uid) == 0) {
            common::RecordingMessageSink ui;
            // Never freed: the child ends at once.
            auto* second = new Workspace({&ui, &s.opener, {}});
            outcome = InitPathsOutcome(*second);
        }
        const bool sent = write(told[1], outcome.data(), outcome.size()) == static_cast<ssize_t>(outcome.size());
        _exit(sent ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    close(told[1]);
    std::string outcome;
    char buf[512];
    for (ssize_t n; (n = read(told[0], buf, sizeof buf)) > 0;) outcome.append(buf, static_cast<size_t>(n));
    close(told[0]);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(outcome, database::ArchiveInUseMessage(root.string() + "/"));
}

// A file system that keeps no locks.
class NoLocks : public platform::fs::LockSteps {
public:
    int Flock(int, int) const override {
        errno = ENOLCK;
        return -1;
    }
};

// Where no lock can be taken, nothing keeps a second program out: the
// operator is told so and chooses whether the archive is opened.
TEST(SecondProgram, AnArchiveThatCannotBeLockedIsOpenedOnlyWhenTheOperatorSaysSo) {
    const NoLocks noLocks;
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn ? "go on" : "stop");
        StartedWorkspace s(goOn ? "no_locks_go_on" : "no_locks_stop");
        const fs::path root = s.base / "root";
        const fs::path page = StrandedPage(root);
        s.ui.answers = {goOn};
        s.ws = std::make_unique<Workspace>(WorkspaceServices{&s.ui, &s.opener, DefaultComponentFactories(), &noLocks});
        const StartupReport report = RunStartup(*s.ws, s.ui);
        ASSERT_FALSE(s.ui.boxes.empty());
        const common::RecordingMessageSink::Box& asked = s.ui.boxes[0];
        EXPECT_EQ(asked.icon, common::MessageIcon::Question);
        EXPECT_EQ(asked.text, database::ArchiveUnguardedQuestion(root.string() + "/", std::strerror(ENOLCK)));
        if (goOn) {
            EXPECT_EQ(report.outcome, StartupOutcome::Ready);
            EXPECT_FALSE(fs::exists(page));  // settled as at any start
        } else {
            EXPECT_EQ(report.outcome, StartupOutcome::Declined);
            EXPECT_EQ(s.ui.boxes.size(), 1u);
            EXPECT_TRUE(fs::exists(page));
            EXPECT_FALSE(fs::exists(root / "扫描恢复"));
        }
    }
}

}  // namespace
}  // namespace docketeer::workspace::startup
