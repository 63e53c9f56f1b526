// Every window and every shown control has a name in the accessibility tree a
// screen reader reads (AT-SPI, read by a separate program as a reader would).
// Runs under with-accessibility-bus.sh, which gives it the buses it needs.
#include "ClientWindows.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

extern char** environ;

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

struct Destroyer {
    void operator()(wxWindow* w) const { w->Destroy(); }
};

// Runs the tree reader on this process. The reader asks this process for
// its tree, so the event loop keeps turning while it runs.
std::string ReadTree(int* status)
{
    const char* source = std::getenv("TOLVANE_SOURCE_DIR");
    const std::string script =
        std::string(source ? source : ".") + "/tests/gui/keyboard/unnamed_controls.py";
    const std::string pid = std::to_string(getpid());
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                    const_cast<char*>(pid.c_str()), nullptr};
    pid_t child = -1;
    const int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    *status = -1;
    for (int i = 0; rc == 0 && i < 120000; ++i) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
        int st = 0;
        if (waitpid(child, &st, WNOHANG) == child) {
            while ((n = read(fds[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
            *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            break;
        }
        wxTheApp->Yield(true);
        wxMilliSleep(1);
    }
    close(fds[0]);
    return out;
}

}  // namespace

TEST(AccessibleNames, EveryWindowAndEveryShownControlIsNamed)
{
    ScopedAppData appData;
    SeamRecorder seams;
    for (const ClientWindow& window : AllClientWindows()) {
        SCOPED_TRACE(window.name);
        std::unique_ptr<wxTopLevelWindow, Destroyer> w(window.open());
        ShowForKeys(w.get());
        int status = -1;
        const std::string tree = ReadTree(&status);
        ASSERT_EQ(status, 0) << "the accessibility tree could not be read:\n" << tree;
        int windows = 0;
        std::istringstream lines(tree);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("window\t", 0) == 0) {
                ++windows;
                EXPECT_NE(line.back(), '\t') << "a window without a name: " << line;
            }
            EXPECT_NE(line.rfind("unnamed\t", 0), 0u) << line;
        }
        EXPECT_EQ(windows, 1) << tree;
        w->Hide();
        Settle();
    }
}
