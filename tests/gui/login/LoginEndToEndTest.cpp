// The whole single sign-on as a user goes through it: the real client under
// the display, an address typed into the main window, the login dialog,
// user ID and password typed, Enter; the browser (a recording program) is
// started at the service's hand-back address and the client ends with 0.
#include "../../integration/logon/LogonFixture.h"
#include "base/Settings.h"
#include "support/HttpFixtures.h"
#include "support/ServiceProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Runs a tool to its end and returns what it printed.
std::string RunTool(const std::vector<std::string>& argv, int* status = nullptr)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while (rc == 0 && (n = read(fds[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = -1;
    if (rc == 0) waitpid(pid, &st, 0);
    if (status) *status = st;
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

void Xdo(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    int status = -1;
    RunTool(argv, &status);
    EXPECT_EQ(status, 0) << args[0];
}

// The client started as a user starts it, with the test's environment.
class ClientProcess {
public:
    explicit ClientProcess(const std::vector<std::string>& args = {})
    {
        const char* bin = std::getenv("TOLVANE_BIN_DIR");
        std::string path = std::string(bin ? bin : "build/bin") + "/TolvaneStandaloneClient";
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv.data(), environ), 0) << path;
    }
    ~ClientProcess()
    {
        if (Running()) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Visible top-level windows of the client.
    std::vector<std::string> Windows() const
    {
        return Lines(RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}));
    }
    // Waits until the client shows a window that is not among `known`; empty
    // when the client ended first or never shows one.
    std::string NewWindow(const std::vector<std::string>& known)
    {
        for (int i = 0; i < 600 && Running(); ++i) {
            for (const std::string& w : Windows())
                if (std::find(known.begin(), known.end(), w) == known.end()) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::string();
    }
    // Exit status once the client has ended on its own; -999 when it does not.
    int Wait()
    {
        for (int i = 0; i < 600 && Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return exitStatus_;
    }

private:
    bool Running()
    {
        if (pid_ <= 0 || ended_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
        ended_ = true;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -998;
        return false;
    }

    pid_t pid_ = -1;
    bool ended_ = false;
    int exitStatus_ = -999;
};

std::string WaitForFile(const std::string& path)
{
    for (int i = 0; i < 300; ++i) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0) return ReadFile(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::string();
}

}  // namespace

TEST(LoginEndToEnd, TypedAddressToBrowserAtTheHandBack)
{
    ScopedNoEnvironmentProxy noProxy;
    ScopedTrustTestCa trust;
    ServiceProcess::Options options;
    options.demo = true;
    options.tlsCert = GetTestPki().serverCert;
    options.tlsKey = GetTestPki().serverKey;
    ServiceProcess service(options);
    {
        // The client reads this PC through its own wmic, whatever is on PATH:
        // register what that stand-in gives.
        const char* bin = std::getenv("TOLVANE_BIN_DIR");
        ScopedHelperFolder helpers(bin ? bin : "build/bin");
        SeamRecorder quiet;  // the test's own reading of the PC does not wait
        const std::string version = Utf8(FetchLogonPage(service.baseUrl()).version);
        WinIdRecord kv;
        ASSERT_TRUE(GetWinId(wxString::FromUTF8(version), kv));
        service.admin({"register-terminal", "taro", version, Utf8(kv.pcid1), Utf8(kv.pcid2)});
    }

    struct Case {
        const char* site;
        bool tls;
        bool ticked;             // the box, as remembered from the last time
        const char* rememberedId;  // filled in; the focus then starts in the password field
    } cases[] = {
        {"/site/gateway", true, true, ""},
        {"/site/manager", false, true, "taro"},
        {"/site/saml", false, true, ""},
        {"/site/gateway", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.site) + (c.tls ? " https" : " http") + (c.ticked ? " ticked " : " ") +
                     c.rememberedId);
        ScopedAppData appData;
        TempDir browserDir;
        const std::string record = browserDir.file("opened");
        const std::string browser = browserDir.file("browser");
        WriteFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".tmp' && mv '" + record + ".tmp' '" +
                               record + "'\n");
        chmod(browser.c_str(), 0755);
        TvProgSettings settings;
        settings.defaultBrowserPath = wxString::FromUTF8(browser);
        settings.saveUserInfo = c.ticked;
        settings.defaultUserId = wxString::FromUTF8(c.rememberedId);
        ASSERT_TRUE(WriteTvProgSettings(settings));

        const std::string base = c.tls ? service.tlsBaseUrl() : service.baseUrl();
        ClientProcess client;
        const std::string main = client.NewWindow({});
        ASSERT_FALSE(main.empty()) << "the main window did not appear";
        Xdo({"windowfocus", "--sync", main});
        Xdo({"key", "--clearmodifiers", "ctrl+a"});
        Xdo({"type", "--delay", "5", base + c.site});
        const std::vector<std::string> before = client.Windows();
        Xdo({"key", "Return"});

        const std::string dialog = client.NewWindow(before);
        ASSERT_FALSE(dialog.empty()) << "the login dialog did not appear";
        ASSERT_NE(dialog, main);
        EXPECT_EQ(RunTool({"xdotool", "getwindowname", dialog}), "\n") << "a message box instead of the login dialog";
        Xdo({"windowfocus", "--sync", dialog});
        if (!*c.rememberedId) {
            Xdo({"type", "--delay", "5", "taro"});
            Xdo({"key", "Return"});  // on to the password
        }
        Xdo({"type", "--delay", "5", "taro-pass1"});
        Xdo({"key", "Return"});

        EXPECT_EQ(client.Wait(), 0);
        const std::string opened = WaitForFile(record);
        const std::regex handBack(std::regex_replace(base, std::regex(R"([.:/])"), R"(\$&)") +
                                  R"(/tolvane/svh\?reqkey=[^&\s]+&toid=w\.WRtnResult&cl=sa\n)");
        EXPECT_TRUE(std::regex_match(opened, handBack)) << opened;

        TvProgSettings after;
        ASSERT_TRUE(ReadTvProgSettings(after));
        EXPECT_EQ(after.saveUserInfo, c.ticked);
        EXPECT_EQ(after.defaultUserId, c.ticked ? wxString(wxT("taro")) : wxString());
    }
}

TEST(LoginEndToEnd, AddressOnTheCommandLineGoesStraightToTheLoginDialog)
{
    ScopedNoEnvironmentProxy noProxy;
    ServiceProcess::Options options;
    options.demo = true;
    ServiceProcess service(options);
    ScopedAppData appData;

    ClientProcess client({service.baseUrl() + "/site/gateway"});
    // No key pressed: the address was sent as if typed and sent. The main
    // window and the login dialog (no title) show, in whichever order the
    // window manager-less display lists them.
    const std::string first = client.NewWindow({});
    ASSERT_FALSE(first.empty()) << "no window appeared";
    const std::string second = client.NewWindow({first});
    ASSERT_FALSE(second.empty()) << "the login dialog did not appear beside the main window";
    std::vector<std::string> titles{RunTool({"xdotool", "getwindowname", first}),
                                    RunTool({"xdotool", "getwindowname", second})};
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"\n", "Tolvane Windows Client\n"}));

    TvProgSettings after;
    ASSERT_TRUE(ReadTvProgSettings(after));
    ASSERT_FALSE(after.histories.empty());
    EXPECT_EQ(after.histories.front(), wxString::FromUTF8(service.baseUrl() + "/site/gateway"));
}
