#include "platform/fs/process_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/testing/temp_dir.h"

namespace {

using platform::fs::ProcessLock;
using platform::testing::TempDir;

// A child process that takes the lock of `path`, as the account `as` when
// given, says how it went through a pipe and, holding it, waits to be
// killed. Its pid while it holds the lock, else -1.
struct Holder {
    pid_t pid = -1;
    ProcessLock::Result result = ProcessLock::Result::kFailed;
};

Holder HolderProcess(const std::string& path, const passwd* as = nullptr) {
    Holder h;
    int ready[2];
    if (pipe(ready) != 0) return h;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        if (as && (setgroups(0, nullptr) != 0 || setgid(as->pw_gid) != 0 || setuid(as->pw_uid) != 0)) _exit(1);
        ProcessLock lock;
        const char answer = static_cast<char>('0' + static_cast<int>(lock.TryTake(path)));
        if (write(ready[1], &answer, 1) != 1 || !lock.Held()) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char answer = 0;
    const bool told = pid > 0 && read(ready[0], &answer, 1) == 1;
    close(ready[0]);
    if (told) h.result = static_cast<ProcessLock::Result>(answer - '0');
    if (pid > 0 && h.result != ProcessLock::Result::kTaken) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (h.result == ProcessLock::Result::kTaken) h.pid = pid;
    return h;
}

}  // namespace

namespace platform::fs {
void PrintTo(ProcessLock::Result r, std::ostream* os) {
    static const char* const kNames[] = {"kTaken", "kBusy", "kFailed"};
    *os << kNames[static_cast<int>(r)];
}
}  // namespace platform::fs

namespace {

void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(ProcessLockTest, ASecondProcessIsRefusedUntilTheHolderIsKilled) {
    TempDir dir;
    const std::string path = dir.path + "lock";
    const pid_t holder = HolderProcess(path).pid;
    ASSERT_GT(holder, 0);
    ProcessLock lock;
    EXPECT_EQ(lock.TryTake(path), ProcessLock::Result::kBusy);
    EXPECT_FALSE(lock.Held());
    // Killed, never released by itself: the system frees the lock.
    Kill(holder);
    EXPECT_EQ(lock.TryTake(path), ProcessLock::Result::kTaken);
    EXPECT_TRUE(lock.Held());
}

// An archive shared through a folder every account may write: the owner's
// lock file (0644) cannot be opened for writing by another account, whose
// program is refused all the same while the owner's runs, and whose own
// lock refuses the owner in turn.
TEST(ProcessLockTest, AnotherAccountIsRefusedWhileHeldAndRefusesTheOwnerInTurn) {
    if (geteuid() != 0) GTEST_SKIP() << "a second account needs a start as root";
    const passwd* other = getpwnam("nobody");
    if (!other || other->pw_uid == 0) GTEST_SKIP() << "no unprivileged account to start as";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
    const std::string path = dir.path + ".docketeer.lock";
    ProcessLock owner;
    ASSERT_EQ(owner.TryTake(path), ProcessLock::Result::kTaken);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);  // as the usual umask leaves it

    EXPECT_EQ(HolderProcess(path, other).result, ProcessLock::Result::kBusy);
    owner.Release();
    const Holder second = HolderProcess(path, other);
    ASSERT_EQ(second.result, ProcessLock::Result::kTaken);
    EXPECT_EQ(owner.TryTake(path), ProcessLock::Result::kBusy);
    Kill(second.pid);
    EXPECT_EQ(owner.TryTake(path), ProcessLock::Result::kTaken);
}

TEST(ProcessLockTest, ASecondHolderInTheSameProcessIsRefusedAndReleaseFreesIt) {
    TempDir dir;
    ProcessLock first, second;
    ASSERT_EQ(first.TryTake(dir.path + "lock"), ProcessLock::Result::kTaken);
    EXPECT_EQ(second.TryTake(dir.path + "lock"), ProcessLock::Result::kBusy);
    first.Release();
    EXPECT_EQ(second.TryTake(dir.path + "lock"), ProcessLock::Result::kTaken);
}

TEST(ProcessLockTest, AProgramStartedWhileHeldDoesNotKeepTheLock) {
    TempDir dir;
    const std::string path = dir.path + "lock";
    ProcessLock lock;
    ASSERT_EQ(lock.TryTake(path), ProcessLock::Result::kTaken);
    // The pipe closes at the exec: from then on only the program runs in the child.
    int exec[2];
    ASSERT_EQ(pipe2(exec, O_CLOEXEC), 0);
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    close(exec[1]);
    char c;
    EXPECT_EQ(read(exec[0], &c, 1), 0);
    close(exec[0]);
    lock.Release();
    ProcessLock next;
    EXPECT_EQ(next.TryTake(path), ProcessLock::Result::kTaken);
    Kill(child);
}

TEST(ProcessLockTest, AFolderThatCannotTakeTheFileFailsAndHoldsNothing) {
    TempDir dir;
    ProcessLock lock;
    errno = 0;
    EXPECT_EQ(lock.TryTake(dir.path + "missing/lock"), ProcessLock::Result::kFailed);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(lock.Held());
}

}  // namespace
