// The account settings as a user reaches them, through the real client under
// the display against the real service, with a recording browser: the account
// page's address typed into the main window, the login dialog's account link
// through the manager site's hand-over, and a wrong password that keeps the
// dialog open.
#include "../../integration/logon/LogonFixture.h"
#include "base/Settings.h"
#include "support/HelperFolder.h"
#include "support/HttpFixtures.h"
#include "support/JourneyTrace.h"
#include "support/ServiceProcess.h"
#include "terminal/TerminalId.h"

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
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

std::string BinDir()
{
    const char* bin = std::getenv("TOLVANE_BIN_DIR");
    return bin ? bin : "build/bin";
}

// Starts a program with the test's environment; its output goes to `outFile`
// (or is dropped). Returns the process id, -1 when it could not start.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& outFile = "/dev/null")
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a tool to its end; its output, and its exit status in *status.
std::string Run(const std::vector<std::string>& argv, int* status = nullptr)
{
    TempDir dir;
    const std::string out = dir.file("out");
    const pid_t pid = Spawn(argv, out);
    int st = -1;
    if (pid > 0) waitpid(pid, &st, 0);
    if (status) *status = (pid > 0 && WIFEXITED(st)) ? WEXITSTATUS(st) : -1;
    return ReadFile(out);
}

void Xdo(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    int status = -1;
    Run(args, &status);
    EXPECT_EQ(status, 0) << args[1];
}

void Type(const std::string& text) { Xdo({"type", "--delay", "5", text}); }
void Key(const std::string& key) { Xdo({"key", "--clearmodifiers", key}); }

// Polls `done` every 100 ms for up to a minute (a guard against a hang, not a speed limit).
bool Eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 600; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The real client, started as a user starts it.
class Client {
public:
    Client() : pid_(Spawn({BinDir() + "/TolvaneStandaloneClient"})) { EXPECT_GT(pid_, 0); }
    ~Client()
    {
        if (Running()) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Running()
    {
        if (pid_ <= 0 || ended_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        return false;
    }
    std::vector<std::string> Windows() const
    {
        std::vector<std::string> ids;
        std::istringstream in(Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}));
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) ids.push_back(line);
        return ids;
    }
    // The first visible window not in `known`; empty when none comes.
    std::string WindowBeyond(const std::vector<std::string>& known)
    {
        std::string found;
        Eventually([&] {
            if (!Running()) return true;
            for (const std::string& w : Windows())
                if (std::find(known.begin(), known.end(), w) == known.end()) found = w;
            return !found.empty();
        });
        return found;
    }
    // The exit status once the client ended on its own; -1 when it keeps running.
    int Status()
    {
        Eventually([this] { return !Running(); });
        return ended_ ? status_ : -1;
    }

private:
    pid_t pid_;
    bool ended_ = false;
    int status_ = -1;
};

std::string WindowName(const std::string& window)
{
    std::string name = Run({"xdotool", "getwindowname", window});
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// One user session: a fresh settings folder with a recording browser, a
// private runtime folder, and the client.
class Session {
public:
    explicit Session(const std::vector<std::string>& histories)
    {
        const std::string browser = browserDir_.file("browser");
        WriteFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + Opened() + ".tmp' && mv '" + Opened() +
                               ".tmp' '" + Opened() + "'\n");
        chmod(browser.c_str(), 0755);
        TvProgSettings settings;
        settings.defaultBrowserPath = wxString::FromUTF8(browser);
        for (const auto& h : histories) settings.histories.push_back(wxString::FromUTF8(h));
        EXPECT_TRUE(WriteTvProgSettings(settings));
        client_ = std::make_unique<Client>();
    }
    Client& client() { return *client_; }
    /// The client's trace, read by tolvane-trace on the session's own runtime folder.
    const JourneyTrace& trace() const { return trace_; }
    std::string Opened() const { return browserDir_.file("opened"); }

    // Types `address` into the main window and presses Enter; the window that
    // then opens (empty when none).
    std::string Go(const std::string& address)
    {
        const std::string main = client_->WindowBeyond({});
        EXPECT_FALSE(main.empty()) << "the main window did not appear";
        Xdo({"windowfocus", "--sync", main});
        Key("ctrl+a");
        Type(address);
        const std::vector<std::string> before = client_->Windows();
        Key("Return");
        return client_->WindowBeyond(before);
    }
    // User ID and password into the account setting dialog, then the login button.
    void LogOn(const std::string& dialog, const std::string& user, const std::string& password)
    {
        Xdo({"windowfocus", "--sync", dialog});
        Type(user);
        Key("Tab");
        Type(password);
        PressLogin();
    }
    // From the password box to the ログイン button, one Tab on, and press it.
    static void PressLogin()
    {
        Key("Tab");
        Key("space");
    }

private:
    ScopedAppData appData_;
    TempDir browserDir_;
    JourneyTrace trace_;
    std::unique_ptr<Client> client_;
};

std::vector<std::string> Histories()
{
    TvProgSettings stored;
    EXPECT_TRUE(ReadTvProgSettings(stored));
    std::vector<std::string> texts;
    for (const auto& s : stored.histories) texts.push_back(s.utf8_string());
    return texts;
}

class AccountEndToEnd : public ::testing::Test {
protected:
    AccountEndToEnd()
    {
        ServiceProcess::Options options;
        options.demo = true;
        service = std::make_unique<ServiceProcess>(options);
        // The client reads this PC through its own wmic, whatever is on PATH:
        // register what that stand-in gives.
        ScopedHelperFolder helpers(ClientBinFolder());
        SeamRecorder quiet;  // the test's own reading of the PC does not wait
        const std::string version = Utf8(FetchLogonPage(service->baseUrl()).version);
        WinIdRecord kv;
        EXPECT_TRUE(GetWinId(wxString::FromUTF8(version), kv));
        service->admin({"register-terminal", "taro", version, Utf8(kv.pcid1), Utf8(kv.pcid2)});
    }

    // The browser was started at the service's hand-back address, and what it
    // shows there is the account page of the signed-on user.
    void ExpectAccountPageOpened(Session& session)
    {
        std::string opened;
        ASSERT_TRUE(Eventually([&] {
            opened = ReadFile(session.Opened());
            return !opened.empty();
        })) << "the browser was not started";
        const std::regex handBack(std::regex_replace(service->baseUrl(), std::regex(R"([.:/])"), R"(\$&)") +
                                  R"(/tolvane/svh\?reqkey=[^&\s]+&toid=w\.WRtnResult&cl=sa\n)");
        ASSERT_TRUE(std::regex_match(opened, handBack)) << opened;
        httplib::Client browser(service->baseUrl());
        auto res = browser.Get(opened.substr(service->baseUrl().size(), opened.size() - 1 - service->baseUrl().size()));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_NE(res->body.find("<td id=\"user\">taro</td>"), std::string::npos) << res->body;
    }

    ScopedNoEnvironmentProxy noProxy;
    std::unique_ptr<ServiceProcess> service;
};

}  // namespace

TEST_F(AccountEndToEnd, TypedAccountAddressLogsOnAndLeavesTheRecentList)
{
    const std::string address = service->baseUrl() + "/tolvane/svh?toid=account";
    Session session({"https://kept.example/"});
    const std::string dialog = session.Go(address);
    ASSERT_FALSE(dialog.empty()) << "the account setting dialog did not appear";
    EXPECT_EQ(WindowName(dialog), "") << "a message box instead of the dialog";
    session.LogOn(dialog, "taro", "taro-pass1");

    EXPECT_EQ(session.client().Status(), 0);
    ExpectAccountPageOpened(session);
    EXPECT_EQ(Histories(), std::vector<std::string>{"https://kept.example/"});
    session.trace().ExpectNoSecret("Tolvane::ExecLogon", {{"user ID", "taro"}, {"password", "taro-pass1"}});
}

TEST_F(AccountEndToEnd, LoginDialogsAccountLinkThroughTheManagerSite)
{
    const std::string site = service->baseUrl() + "/site/manager";
    Session session({});
    const std::string login = session.Go(site);
    ASSERT_FALSE(login.empty()) << "the login dialog did not appear";
    Xdo({"windowfocus", "--sync", login});
    // From the user ID box: the password box, ログイン, ユーザIDを保存, the
    // password change link, the account link.
    for (int i = 0; i < 5; ++i) Key("Tab");
    const std::vector<std::string> before = session.client().Windows();
    Key("Return");
    const std::string dialog = session.client().WindowBeyond(before);
    ASSERT_FALSE(dialog.empty()) << "the account setting dialog did not appear";
    EXPECT_EQ(WindowName(dialog), "");
    session.LogOn(dialog, "taro", "taro-pass1");

    EXPECT_EQ(session.client().Status(), 0);
    ExpectAccountPageOpened(session);
    // Opened from the login dialog: the recent list keeps the site.
    EXPECT_EQ(Histories(), std::vector<std::string>{site});
    session.trace().ExpectNoSecret("Tolvane::PrepareAccountSetting",
                                   {{"user ID", "taro"}, {"password", "taro-pass1"}});
}

TEST_F(AccountEndToEnd, WrongPasswordKeepsTheDialogWithTheServicesMessage)
{
    const std::string address = service->baseUrl() + "/tolvane/svh?toid=account";
    Session session({});
    const std::string dialog = session.Go(address);
    ASSERT_FALSE(dialog.empty());
    Xdo({"windowfocus", "--sync", dialog});
    Type("taro");
    Key("Tab");
    Type("taro-pass9");
    // Enter in the password box starts nothing: no request, no box.
    Key("Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(session.client().Windows().size(), 2u) << "Enter in the password box started the logon";

    const std::vector<std::string> before = session.client().Windows();
    Session::PressLogin();
    const std::string box = session.client().WindowBeyond(before);
    ASSERT_FALSE(box.empty()) << "no message box";
    // The service's refusal comes as a warning box (its text is checked in the dialog's own test).
    EXPECT_EQ(WindowName(box), "メッセージ");
    Xdo({"windowfocus", "--sync", box});
    Key("Return");
    EXPECT_TRUE(Eventually([&] {
        const auto windows = session.client().Windows();
        return std::find(windows.begin(), windows.end(), box) == windows.end();
    }));
    EXPECT_TRUE(session.client().Running());
    const auto windows = session.client().Windows();
    EXPECT_NE(std::find(windows.begin(), windows.end(), dialog), windows.end()) << "the dialog closed";
    EXPECT_TRUE(ReadFile(session.Opened()).empty());
    // The request went out, so the address has left the recent list all the same.
    EXPECT_TRUE(Histories().empty());
}
