#include "platform/fs/process_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/testing/temp_dir.h"

namespace {

using platform::fs::ProcessLock;
using platform::testing::TempDir;

// A child process that takes the lock of `path`, says so through a pipe and
// then waits to be killed. Its pid, or -1 when it did not get the lock.
pid_t HolderProcess(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        ProcessLock lock;
        const char answer = lock.TryTake(path) == ProcessLock::Result::kTaken ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char answer = 0;
    const bool got = pid > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
    if (pid > 0 && !got) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return got ? pid : -1;
}

TEST(ProcessLockTest, ASecondProcessIsRefusedUntilTheHolderIsKilled) {
    TempDir dir;
    const std::string path = dir.path + "lock";
    const pid_t holder = HolderProcess(path);
    ASSERT_GT(holder, 0);
    ProcessLock lock;
    EXPECT_EQ(lock.TryTake(path), ProcessLock::Result::kBusy);
    EXPECT_FALSE(lock.Held());
    // Killed, never released by itself: the system frees the lock.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(lock.TryTake(path), ProcessLock::Result::kTaken);
    EXPECT_TRUE(lock.Held());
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
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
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
