// The real client started beside the real tolvane-trace: the viewer prints the
// client's records for its start and for a transition typed into its window.
#include "base/Settings.h"
#include "support/HttpFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

std::string BinPath(const char* name)
{
    const char* bin = std::getenv("TOLVANE_BIN_DIR");
    return std::string(bin ? bin : "build/bin") + "/" + name;
}

/// A child process with its stdout read through a pipe (optional). The pipe is
/// drained all the time, also while the test is typing: a viewer whose output
/// nobody reads stops reading the trace socket, and the client then rightly
/// drops records as for a stuck viewer.
class Child {
public:
    Child(const std::vector<std::string>& argv, bool captureOutput)
    {
        int fds[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (captureOutput && pipe2(fds, O_CLOEXEC) == 0) posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (fds[1] >= 0) close(fds[1]);
        if (fds[0] >= 0) reader_ = std::thread([this, fd = fds[0]] { Drain(fd); });
    }
    ~Child()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable()) reader_.join();
    }
    pid_t pid() const { return pid_; }
    /// Waits until `text` has appeared in the output; the deadline only keeps a
    /// broken program from hanging the suite.
    bool WaitFor(const std::string& text)
    {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(60),
                                 [&] { return seen_.find(text) != std::string::npos || ended_; }) &&
               seen_.find(text) != std::string::npos;
    }
    /// Waits until the output has ended (the program closed it).
    void WaitForEnd()
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait_for(hold, std::chrono::seconds(60), [&] { return ended_; });
    }
    std::string seen() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return seen_;
    }

private:
    void Drain(int fd)
    {
        char buf[8192];
        for (;;) {
            const ssize_t n = read(fd, buf, sizeof(buf));
            if (n < 0 && errno == EINTR) continue;
            std::lock_guard<std::mutex> hold(lock_);
            if (n <= 0) {
                ended_ = true;
                changed_.notify_all();
                break;
            }
            seen_.append(buf, static_cast<size_t>(n));
            changed_.notify_all();
        }
        close(fd);
    }

    pid_t pid_ = -1;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::string seen_;
    bool ended_ = false;
    std::thread reader_;
};

std::string RunTool(const std::vector<std::string>& argv)
{
    Child c(argv, true);
    c.WaitForEnd();
    return c.seen();
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

// The client's world: a trace folder of its own, a site with a plain page and
// a browser that records the address it is given.
struct ClientTrace : ::testing::Test {
    TempDir runtime;
    std::unique_ptr<ScopedEnv> runtimeDir;
    ScopedNoEnvironmentProxy noProxy;
    ScopedAppData appData;
    HttpTestServer site;
    TempDir browserDir;
    std::string opened;

    void SetUp() override
    {
        chmod(runtime.path().c_str(), 0700);
        runtimeDir = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime.path().c_str());
        site.routes().Get("/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>plain page</body></html>", "text/html");
        });
        // A logon page the parser cannot read: a lone surrogate in the message,
        // before the session and the request key.
        site.routes().Get("/broken-logon", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"proc\":\"TlvnWLogonProc\",\"locale.locale\":\"ja\",\"messageid\":\"\","
                            "\"message\":\"x\\ud800y\",\"url/sve\":\"/tolvane/sve;jsessionid=SESSION42\","
                            "\"reqkey\":\"M4ibSECRET\",\"exe_ver\":\"1.0.0\"}",
                            "application/json");
        });
        site.Start();
        opened = browserDir.file("opened");
        const std::string browser = browserDir.file("browser");
        WriteFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + opened + "'\n");
        chmod(browser.c_str(), 0755);
        TvProgSettings settings;
        settings.defaultBrowserPath = wxString::FromUTF8(browser);
        ASSERT_TRUE(WriteTvProgSettings(settings));
    }

    // The viewer listens once its socket exists.
    bool ViewerListens()
    {
        const std::string socket = runtime.path() + "/TolvaneStandaloneClient/trace";
        for (int i = 0; i < 300 && access(socket.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return access(socket.c_str(), F_OK) == 0;
    }

    static std::string MainWindow(const Child& client)
    {
        std::string window;
        for (int i = 0; i < 300 && window.empty(); ++i) {
            window =
                FirstLine(RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(client.pid())}));
            if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return window;
    }

    // Types the plain page's address into the window and sends it; the
    // viewer shows the transition's records and the browser gets the address.
    void SendPlainAddress(const std::string& window, Child& viewer)
    {
        RunTool({"xdotool", "windowfocus", "--sync", window});
        RunTool({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
        const std::string url = site.Url("/plain");
        RunTool({"xdotool", "type", "--delay", "5", url});
        RunTool({"xdotool", "key", "Return"});

        EXPECT_TRUE(viewer.WaitFor("Tolvane::TransitionByTargetSite: url = " + url)) << viewer.seen();
        EXPECT_TRUE(viewer.WaitFor("Tolvane::OpenBrowserForNextTransition: url = " + url)) << viewer.seen();
        for (int i = 0; i < 100 && access(opened.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(ReadFile(opened), url + "\n");
    }
};

TEST_F(ClientTrace, TheViewerPrintsTheRealClientsRecords)
{
    Child viewer({BinPath("tolvane-trace")}, true);
    ASSERT_GT(viewer.pid(), 0);
    ASSERT_TRUE(ViewerListens());

    Child client({BinPath("TolvaneStandaloneClient")}, false);
    ASSERT_GT(client.pid(), 0);
    EXPECT_TRUE(viewer.WaitFor("Tolvane::TvMainUrlFrame::TvMainUrlFrame: TvMainUrlFrame();")) << viewer.seen();
    const std::string window = MainWindow(client);
    ASSERT_FALSE(window.empty()) << "the main window did not appear";
    SendPlainAddress(window, viewer);
}

// A viewer started while the client runs (its start traced to nobody) gets
// the records the client makes from then on.
TEST_F(ClientTrace, AViewerStartedLaterGetsTheLaterRecords)
{
    Child client({BinPath("TolvaneStandaloneClient")}, false);
    ASSERT_GT(client.pid(), 0);
    const std::string window = MainWindow(client);
    ASSERT_FALSE(window.empty()) << "the main window did not appear";

    Child viewer({BinPath("tolvane-trace")}, true);
    ASSERT_GT(viewer.pid(), 0);
    ASSERT_TRUE(ViewerListens());
    SendPlainAddress(window, viewer);
    EXPECT_EQ(viewer.seen().find("TvMainUrlFrame();"), std::string::npos) << "traced before the viewer was there";
}

// A reply the parser cannot read: the user is told so in a fixed text, and the
// parser's own text, which quotes the reply, reaches the trace with the request
// key and the session hidden.
TEST_F(ClientTrace, AnUnreadableReplyShowsNoneOfItAndTracesNoSecret)
{
    Child viewer({BinPath("tolvane-trace")}, true);
    ASSERT_GT(viewer.pid(), 0);
    ASSERT_TRUE(ViewerListens());

    Child client({BinPath("TolvaneStandaloneClient"), site.Url("/broken-logon")}, false);
    ASSERT_GT(client.pid(), 0);
    EXPECT_TRUE(viewer.WaitFor("syntax error at line 1 near: ")) << viewer.seen();
    EXPECT_TRUE(viewer.WaitFor("msg = 接続先から受け取った応答を読み取れませんでした（形式が正しくありません）。"))
        << viewer.seen();
    const std::string seen = viewer.seen();
    EXPECT_EQ(seen.find("M4ibSECRET"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("SESSION42"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"reqkey\":\"***\""), std::string::npos) << seen;
}
