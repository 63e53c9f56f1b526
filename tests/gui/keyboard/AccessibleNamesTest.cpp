// Every window and every shown control has a name in the accessibility tree a
// screen reader reads (AT-SPI, read by a separate program as a reader would).
// Runs under with-accessibility-bus.sh, which gives it the buses it needs.
#include "ClientWindows.h"

#include "app/TvMainUrlFrame.h"
#include "base/Settings.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpcbox.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <fcntl.h>
#include <signal.h>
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

// A reader of the accessibility tree (a script of this folder), run as a
// separate program on this process as a screen reader would be. It asks this
// process for its tree, so the event loop keeps turning while it runs.
class TreeReader {
public:
    explicit TreeReader(const char* script)
    {
        const char* source = std::getenv("TOLVANE_SOURCE_DIR");
        const std::string path = std::string(source ? source : ".") + "/tests/gui/keyboard/" + script;
        const std::string pid = std::to_string(getpid());
        int out[2], in[2];
        if (pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0) return;
        if (pipe2(in, O_CLOEXEC) != 0) {
            close(out[0]);
            close(out[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(path.c_str()),
                        const_cast<char*>(pid.c_str()), nullptr};
        if (posix_spawn(&child_, argv[0], &actions, nullptr, argv, environ) != 0) child_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(in[0]);
        output_ = out[0];
        input_ = in[1];
    }
    ~TreeReader()
    {
        CloseInput();
        if (child_ > 0 && status_ == kRunning) {
            kill(child_, SIGTERM);
            waitpid(child_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
    }
    TreeReader(const TreeReader&) = delete;
    TreeReader& operator=(const TreeReader&) = delete;

    /// Turns the event loop until the output holds `text` or the reader has
    /// ended (two minutes at most); true when it holds the text.
    bool PumpUntil(const std::string& text)
    {
        for (int i = 0; i < 120000 && Pump() && out_.find(text) == std::string::npos; ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(1);
        }
        return out_.find(text) != std::string::npos;
    }
    /// Ends the reader's input (a reader that listens stops then).
    void CloseInput()
    {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }
    /// Turns the event loop until the reader has ended; its exit status.
    int Wait()
    {
        CloseInput();
        for (int i = 0; i < 120000 && Pump(); ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(1);
        }
        return status_ == kRunning ? -1 : status_;
    }
    const std::string& Output() const { return out_; }

private:
    static constexpr int kRunning = -1000;
    // Reads what has come; false once the reader has ended.
    bool Pump()
    {
        if (child_ <= 0) return false;
        char buf[4096];
        ssize_t n;
        while ((n = read(output_, buf, sizeof(buf))) > 0) out_.append(buf, static_cast<size_t>(n));
        if (status_ != kRunning) return false;
        int st = 0;
        if (waitpid(child_, &st, WNOHANG) != child_) return true;
        while ((n = read(output_, buf, sizeof(buf))) > 0) out_.append(buf, static_cast<size_t>(n));
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return false;
    }

    pid_t child_ = -1;
    int output_ = -1;
    int input_ = -1;
    int status_ = kRunning;
    std::string out_;
};

}  // namespace

TEST(AccessibleNames, EveryWindowAndEveryShownControlIsNamed)
{
    ScopedAppData appData;
    SeamRecorder seams;
    for (const ClientWindow& window : AllClientWindows()) {
        SCOPED_TRACE(window.name);
        std::unique_ptr<wxTopLevelWindow, Destroyer> w(window.open());
        ShowForKeys(w.get());
        TreeReader reader("unnamed_controls.py");
        const int status = reader.Wait();
        const std::string& tree = reader.Output();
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

// The address box's arrow button is a Tab stop of its own and the list it
// pops up a menu of its own; neither is a child the tree walk above reaches.
// A reader announces each as the focus or the user enters it: by the name
// the client gave, not as a bare "toggle button" and "menu".
TEST(AccessibleNames, TheAddressBoxsArrowAndListAreNamed)
{
    ScopedAppData appData;
    SeamRecorder seams;
    TvProgSettings settings;
    settings.favorites = {wxT("http://a.example/")};
    settings.histories = {wxT("http://b.example/")};
    ASSERT_TRUE(WriteTvProgSettings(settings));
    GetTvProgSettings(0) = TvProgSettings();
    std::unique_ptr<wxTopLevelWindow, Destroyer> frame(new TvMainUrlFrame(nullptr));
    ShowForKeys(frame.get());
    wxBitmapComboBox* box = nullptr;
    for (wxWindow* child : frame->GetChildren())
        if (auto* b = dynamic_cast<wxBitmapComboBox*>(child)) box = b;
    ASSERT_NE(box, nullptr);
    ASSERT_GT(box->GetCount(), 0u);
    Platform::FocusForTyping(box);
    Settle();

    TreeReader reader("focus_names.py");
    ASSERT_TRUE(reader.PumpUntil("ready\n")) << reader.Output();
    wxUIActionSimulator sim;
    sim.Char(WXK_TAB);
    reader.PumpUntil("focus\ttoggle button\t");
    ASSERT_EQ(reader.Wait(), 0) << reader.Output();
    const std::string& heard = reader.Output();
    const std::string name = "履歴とお気に入り";
    EXPECT_NE(heard.find("menu\t" + name + "\n"), std::string::npos) << heard;
    EXPECT_NE(heard.find("focus\ttoggle button\t" + name + "\n"), std::string::npos) << heard;
}
