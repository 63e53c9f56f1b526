// The real client on an X server of its own, under the settings that make a
// Linux desktop dense: its main window must grow exactly once, and stay
// centred on the screen as it grows.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Tolvane::Testing;

namespace {

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int stdoutFd = -1)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    for (const std::string& e : extraEnv) envText.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(devnull);
    return pid;
}

// Reads everything the process prints until it ends (or the guard deadline).
std::string RunAndRead(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return "";
    pid_t pid = Spawn(args, env, p[1]);
    close(p[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
    close(p[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return out;
}

// An Xvfb with a display number of its own choosing.
class OwnXServer {
public:
    explicit OwnXServer(int dpi)
    {
        int p[2];
        if (pipe(p) != 0) return;
        fcntl(p[0], F_SETFD, FD_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, p[1], 5);
        std::string dpiText = std::to_string(dpi);
        const char* argv[] = {"Xvfb", "-displayfd", "5", "-screen", "0", "1280x1024x24", "-dpi", dpiText.c_str(),
                              "-nolisten", "tcp", nullptr};
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(p[1]);
        pollfd pf{p[0], POLLIN, 0};
        std::string number;
        char c;
        // A guard against a server that never comes up, not a timing check.
        while (poll(&pf, 1, 20000) > 0 && read(p[0], &c, 1) == 1 && c != '\n') number += c;
        close(p[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~OwnXServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct Size {
    int w = 0, h = 0;
    int x = 0, y = 0;
};

// Starts the client, waits for its main window and reads its size and place in screen pixels.
Size MainWindowSize(const std::string& display, const std::string& appData, const std::vector<std::string>& env)
{
    const char* bin = std::getenv("TOLVANE_BIN_DIR");
    std::string client = std::string(bin ? bin : "bin") + "/TolvaneStandaloneClient";
    std::vector<std::string> allEnv = {"DISPLAY=" + display, "APPDATA=" + appData, "NO_AT_BRIDGE=1", "GTK_A11Y=none"};
    allEnv.insert(allEnv.end(), env.begin(), env.end());
    pid_t pid = Spawn({client}, allEnv);
    Size size;
    if (pid <= 0) return size;
    std::string id = RunAndRead({"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid),
                                 "--name", "Tolvane Windows Client"},
                                {"DISPLAY=" + display});
    id = id.substr(0, id.find('\n'));
    // A window can be mapped before GTK has applied the size it was given; on a
    // loaded machine read until two readings in a row agree.
    Size last{-1, -1};
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::string geometry = RunAndRead({"xdotool", "getwindowgeometry", "--shell", id}, {"DISPLAY=" + display});
        size_t w = geometry.find("WIDTH="), h = geometry.find("HEIGHT=");
        size_t x = geometry.find("X="), y = geometry.find("Y=");
        if (w != std::string::npos && h != std::string::npos && x != std::string::npos && y != std::string::npos) {
            std::sscanf(geometry.c_str() + w, "WIDTH=%d", &size.w);
            std::sscanf(geometry.c_str() + h, "HEIGHT=%d", &size.h);
            std::sscanf(geometry.c_str() + x, "X=%d", &size.x);
            std::sscanf(geometry.c_str() + y, "Y=%d", &size.y);
        }
        if (attempt > 0 && size.w == last.w && size.h == last.h && size.x == last.x && size.y == last.y) break;
        last = size;
        usleep(100 * 1000);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return size;
}

TEST(ClientScaling, MainWindowGrowsOnceForTheTextDensity)
{
    struct Case {
        const char* name;
        int serverDpi;
        std::vector<std::string> env;
        int w, h;
    };
    const Case cases[] = {
        {"96 dpi", 96, {}, 581, 75},
        // The X server's figure alone changes neither the text nor the layout.
        {"X server at 144 dpi", 144, {}, 581, 75},
        // Text at 144 dpi: the pixel layout grows with it (581 x 1.5, 75 x 1.5 truncated).
        {"text at 1.5 times", 96, {"GDK_DPI_SCALE=1.5"}, 871, 112},
        // GTK doubles every window itself; the client must not double again.
        {"GTK scale 2", 96, {"GDK_SCALE=2"}, 1162, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnXServer server(c.serverDpi);
        ASSERT_FALSE(server.display().empty());
        ScopedAppData appData;
        Size size = MainWindowSize(server.display(), appData.path(), c.env);
        EXPECT_EQ(size.w, c.w);
        EXPECT_EQ(size.h, c.h);
        // The middle of the 1280 x 1024 screen, to the pixel that halving rounds away.
        EXPECT_NEAR(size.x + size.w / 2.0, 640, 1) << "x = " << size.x;
        EXPECT_NEAR(size.y + size.h / 2.0, 512, 1) << "y = " << size.y;
    }
}

}  // namespace
