// tolvane-trace as a real process: it prints what the client side sends,
// holds the socket alone and removes it when told to stop.
#include "base/Trace.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

std::string ViewerPath()
{
    const char* bin = std::getenv("TOLVANE_BIN_DIR");
    return std::string(bin ? bin : "bin") + "/tolvane-trace";
}

// One running viewer with its stdout and stderr read through pipes.
class Viewer {
public:
    Viewer()
    {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::string path = ViewerPath();
        char* argv[] = {path.data(), nullptr};
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Viewer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }
    bool started() const { return pid_ > 0; }
    int outFd() const { return out_; }

    /// Reads the stream until `text` appears in it or the stream ends. The
    /// deadline only keeps a broken viewer from hanging the suite.
    bool WaitFor(bool fromStdout, const std::string& text)
    {
        std::string& seen = fromStdout ? outText_ : errText_;
        int fd = fromStdout ? out_ : err_;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (seen.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            ssize_t n = read(fd, buf, sizeof(buf));
            if (n <= 0) return seen.find(text) != std::string::npos;
            seen.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    /// Sends a signal and returns the exit status (-1 when it did not exit normally).
    int Stop(int signal)
    {
        kill(pid_, signal);
        return Wait();
    }
    int Wait()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& out() const { return outText_; }
    const std::string& err() const { return errText_; }

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    std::string outText_, errText_;
};

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

struct TraceViewer : ::testing::Test {
    TempDir runtime;
    std::unique_ptr<ScopedEnv> env;
    void SetUp() override
    {
        chmod(runtime.path().c_str(), 0700);
        env = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime.path().c_str());
    }
};

TEST_F(TraceViewer, PrintsRecordsTheClientSends)
{
    Viewer viewer;
    ASSERT_TRUE(viewer.started());
    ASSERT_TRUE(viewer.WaitFor(false, "listening on " + Platform::TraceSocketPath())) << viewer.err();

    const int line = __LINE__ + 1;
    TV_TRACE("url = %s", wxString(wxT("https://例え.example/?a=1")));
    TV_TRACE("two lines:\nsecond");
    ASSERT_TRUE(viewer.WaitFor(true, "second\n")) << viewer.out();

    const std::string& out = viewer.out();
    // time, thread, file:line, function, message
    const std::string where = "TraceViewerTest.cpp:" + std::to_string(line) + " ";
    EXPECT_NE(out.find(where), std::string::npos) << out;
    EXPECT_NE(out.find("TraceViewer_PrintsRecordsTheClientSends_Test::TestBody: url = https://例え.example/?a=1\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[" + std::to_string(Platform::CurrentThreadId()) + "]"), std::string::npos) << out;
    EXPECT_EQ(out.compare(0, 2, "20"), 0) << out;  // starts with the date
    EXPECT_NE(out.find("two lines:\n    second\n"), std::string::npos) << out;

    EXPECT_EQ(viewer.Stop(SIGTERM), 0);
    EXPECT_FALSE(Exists(Platform::TraceSocketPath()));
}

// A service's message is traced as it came: what would drive the terminal
// (clear the screen, set its title, turn the line around) is printed as an
// escape, in the message and in every other field of the record.
TEST_F(TraceViewer, PrintsEscapeSequencesAsEscapes)
{
    Viewer viewer;
    ASSERT_TRUE(viewer.WaitFor(false, "listening")) << viewer.err();
    TV_TRACE("m = %s", wxString(L"\x1B[2J\x1B]0;owned\x07\x202E" L"evil\x9B" L"1m end"));
    Platform::TraceRecord record;
    record.file = "file\x1B[31m";
    record.function = "fn\xC2\x9B" "31m\xFF";
    record.message = wxT("from elsewhere");
    Platform::TraceSend(record);
    ASSERT_TRUE(viewer.WaitFor(true, "from elsewhere\n")) << viewer.out();
    const std::string& out = viewer.out();
    EXPECT_EQ(out.find('\x1B'), std::string::npos) << out;
    EXPECT_EQ(out.find("\xC2\x9B"), std::string::npos) << out;
    EXPECT_EQ(out.find("\xE2\x80\xAE"), std::string::npos) << out;  // U+202E
    EXPECT_NE(out.find("m = \\x1B[2J\\x1B]0;owned\\x07\\u202Eevil\\x9B1m end\n"), std::string::npos) << out;
    EXPECT_NE(out.find("file\\x1B[31m:0 fn\\xC2\\x9B31m\\xFF: from elsewhere\n"), std::string::npos) << out;
}

TEST_F(TraceViewer, SecondViewerIsRefused)
{
    Viewer first;
    ASSERT_TRUE(first.WaitFor(false, "listening")) << first.err();
    Viewer second;
    EXPECT_EQ(second.Wait(), 1);
    second.WaitFor(false, "\n");
    EXPECT_NE(second.err().find("another viewer"), std::string::npos) << second.err();

    // The first one still gets the records.
    TV_TRACE("still here");
    EXPECT_TRUE(first.WaitFor(true, "still here\n")) << first.out();
    EXPECT_EQ(first.Stop(SIGINT), 0);
    EXPECT_FALSE(Exists(Platform::TraceSocketPath()));
}

TEST_F(TraceViewer, StartsAfterAViewerThatWasKilled)
{
    {
        Viewer killed;
        ASSERT_TRUE(killed.WaitFor(false, "listening")) << killed.err();
        EXPECT_EQ(killed.Stop(SIGKILL), -1);
    }
    ASSERT_TRUE(Exists(Platform::TraceSocketPath()));  // left behind
    Viewer next;
    ASSERT_TRUE(next.WaitFor(false, "listening")) << next.err();
    TV_TRACE("after restart");
    EXPECT_TRUE(next.WaitFor(true, "after restart\n")) << next.out();
}

// A viewer started while the client already traces (and has found nobody
// listening) gets the records from shortly after it began listening on, and
// from then on every one of them.
TEST_F(TraceViewer, ViewerStartedLaterGetsTheLaterRecords)
{
    for (int i = 0; i < 10; ++i) TV_TRACE("unheard %d", i);
    Viewer viewer;
    ASSERT_TRUE(viewer.WaitFor(false, "listening")) << viewer.err();
    int first = -1;
    for (int i = 0; i < 2000 && first < 0; ++i) {
        TV_TRACE("record %d.", i);
        usleep(5000);
        pollfd p{viewer.outFd(), POLLIN, 0};
        if (poll(&p, 1, 0) > 0 && viewer.WaitFor(true, "record ")) first = i;
    }
    ASSERT_GE(first, 0) << "no record reached the viewer";
    for (int i = first + 1; i <= first + 50; ++i) TV_TRACE("record %d.", i);
    ASSERT_TRUE(viewer.WaitFor(true, "record " + std::to_string(first + 50) + ".")) << viewer.out();
    // Nothing lost once it was heard: every number after the first seen is there, in order.
    const std::string& out = viewer.out();
    size_t at = out.find("record ");
    const int seen = std::stoi(out.substr(at + 7));
    for (int i = seen; i <= first + 50; ++i) {
        at = out.find("record " + std::to_string(i) + ".", at);
        ASSERT_NE(at, std::string::npos) << i << "\n" << out;
    }
    EXPECT_EQ(out.find("unheard"), std::string::npos);
}

TEST_F(TraceViewer, RefusesAFolderOthersCanEnter)
{
    std::string folder = Platform::TraceSocketPath();
    folder = folder.substr(0, folder.rfind('/'));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    chmod(folder.c_str(), 0777);
    Viewer viewer;
    EXPECT_EQ(viewer.Wait(), 1);
    viewer.WaitFor(false, "\n");
    EXPECT_NE(viewer.err().find("not a private folder"), std::string::npos) << viewer.err();
}

}  // namespace
