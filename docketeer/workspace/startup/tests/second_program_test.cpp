// Two programs on one program folder: the program itself runs as the first,
// in a process of its own, with a scanned page of its batch in the work
// folder; a second start here is refused and leaves that page where it is,
// until the first is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtTest>
#include <chrono>
#include <filesystem>
#include <thread>

#include "docketeer/workspace/scanpanel/scan_templates.h"
#include "docketeer/workspace/testing/started_workspace.h"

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

}  // namespace
}  // namespace docketeer::workspace::startup
