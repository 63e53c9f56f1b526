// The initial-setting wizard as a screen reader follows it: the real client
// under a window manager against the real service, the focus changes read
// from the accessibility tree by a separate program as a reader reads them.
// Each page takes the focus from the page before it; the login dialog behind
// them is never announced in between. Runs under on-desktop.sh (openbox) and
// with-accessibility-bus.sh, which give it the desktop and the buses.
#include "base/Settings.h"
#include "support/ClientDriver.h"
#include "support/ServiceProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// One focus change as the reader announces it.
struct Focus {
    std::string window;
    std::string role;
    std::string name;
};

// focus_events.py on the client: what takes the focus, line by line.
class FocusListener {
public:
    explicit FocusListener(pid_t client)
    {
        const char* source = std::getenv("TOLVANE_SOURCE_DIR");
        const std::string script = std::string(source ? source : ".") + "/tests/gui/keyboard/focus_events.py";
        const std::string pid = std::to_string(client);
        int out[2], in[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                        const_cast<char*>(pid.c_str()), nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(in[0]);
        out_ = out[0];
        in_ = in[1];
    }
    ~FocusListener()
    {
        if (in_ >= 0) close(in_);
        if (out_ >= 0) close(out_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    FocusListener(const FocusListener&) = delete;
    FocusListener& operator=(const FocusListener&) = delete;

    /// Waits (a guard of a minute, not a timing check) for the next line; false at its end.
    bool NextLine(std::string& line)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until -
                                                                                     std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (out_ < 0 || left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof(chunk));
            if (n <= 0) return false;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    bool WaitUntilListening()
    {
        for (std::string line; NextLine(line);)
            if (line == "ready") return true;
        return false;
    }
    /// Every focus change up to the first that lands in `window` (on the
    /// control `name`, when given), that one included.
    std::vector<Focus> UntilFocusIn(const std::string& window, const std::string& name = std::string())
    {
        std::vector<Focus> seen;
        for (std::string line; NextLine(line);) {
            std::istringstream fields(line);
            std::string kind;
            Focus f;
            std::getline(fields, kind, '\t');
            if (kind != "focus") continue;
            std::getline(fields, f.window, '\t');
            std::getline(fields, f.role, '\t');
            std::getline(fields, f.name);
            seen.push_back(f);
            if (f.window == window && (name.empty() || f.name == name)) break;
        }
        return seen;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string buffer_;
};

void Key(const std::string& key) { Xdo({"key", "--clearmodifiers", key}); }
void Type(const std::string& text) { Xdo({"type", "--delay", "5", text}); }

}  // namespace

TEST(WizardFocus, EachPageTakesTheFocusFromThePageBefore)
{
    ScopedAppData appData;
    ServiceProcess::Options options;
    options.demo = true;
    ServiceProcess service(options);
    const std::string number = service.admin({"issue-number", "demo"}).substr(0, 9);
    TempDir browser;
    TvProgSettings settings;
    settings.defaultBrowserPath =
        wxString::FromUTF8(WriteRecordingBrowser(browser.path(), browser.file("opened")).c_str());
    ASSERT_TRUE(WriteTvProgSettings(settings));

    ClientProcess client;
    const std::string main = client.NewWindow({});
    ASSERT_FALSE(main.empty()) << "the main window did not appear";
    FocusListener reader(client.pid());
    ASSERT_TRUE(reader.WaitUntilListening()) << "the accessibility tree could not be read";
    Xdo({"windowfocus", "--sync", main});
    Key("ctrl+a");
    Type(service.baseUrl() + "/site/gateway");
    Key("Return");
    reader.UntilFocusIn("ログイン");
    // From the user ID field past the password field, ログイン, ユーザIDを保存
    // and the three links above it to the initial-setting link; no window
    // is focused by the test from here on.
    for (int i = 0; i < 7; ++i) Key("Tab");
    reader.UntilFocusIn("ログイン", "初期設定（端末登録）はこちら");
    Key("Return");

    struct Step {
        const char* page;
        std::function<void()> finish;  // what the user does on the page to reach the next
    };
    const Step steps[] = {
        {"初期設定（番号入力）",
         [&] {
             Type(number);  // the boxes hand the focus on by themselves
             Key("Return");
         }},
        {"初期設定（ID・パスワード入力）",
         [&] {
             Type("demo");
             Key("Return");
             Type("demo-pass1");
             Key("Return");
         }},
        {"初期設定（端末登録完了）", {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.page);
        const std::vector<Focus> between = reader.UntilFocusIn(step.page);
        ASSERT_FALSE(between.empty()) << "the page never took the focus";
        ASSERT_EQ(between.back().window, step.page) << "the page never took the focus";
        for (const Focus& f : between)
            EXPECT_NE(f.window, "ログイン") << "announced between the pages: " << f.role << " " << f.name;
        if (step.finish) step.finish();
    }
}
