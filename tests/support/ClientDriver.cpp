/*
 * Starts programs with posix_spawn and observes them from outside: through their output, their
 * windows, the files they write and their exit status. RunTool is the base for short-lived helpers
 * such as xdotool, while the two process classes own a long-running child and stop it in their
 * destructors. Waiting is done by polling with a fixed number of rounds, so a program that stays
 * silent leads to an empty or false result instead of a hanging loop.
 */
#include "support/ClientDriver.h"

#include "platform/Platform.h"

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
#include <sstream>
#include <thread>

extern char** environ;

namespace Tolvane {
namespace Testing {

namespace {

// Blank lines are dropped, so empty output gives an empty list.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

std::string BinDir()
{
    const char* bin = std::getenv("TOLVANE_BIN_DIR");
    return bin ? bin : "build/bin";
}

}  // namespace

std::string BinFile(const std::string& name) { return BinDir() + "/" + name; }

std::string RunTool(const std::vector<std::string>& argv, int* status)
{
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child. The copy that dup2 makes as descriptor
    // 1 does not carry the flag and stays open there.
    if (pipe2(fds, O_CLOEXEC) != 0) return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which must stay unchanged until the spawn. The
    // cast is needed because posix_spawnp takes char* and not const char*.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without this the parent would itself hold the pipe open for writing, and the read loop would
    // never see its end.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while (rc == 0 && (n = read(fds[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = -1;
    // Waiting comes after reading, because a child that fills the pipe blocks until someone reads.
    // The status is the raw wait status: 0 means a normal exit with code 0, and -1 remains when
    // the program could not be started.
    if (rc == 0) waitpid(pid, &st, 0);
    if (status) *status = st;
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

void ClickControl(pid_t pid, const std::string& name)
{
    const char* source = std::getenv("TOLVANE_SOURCE_DIR");
    const std::string script = std::string(source ? source : ".") + "/tests/gui/keyboard/control_extents.py";
    int status = -1;
    const std::string extents = RunTool({"/usr/bin/python3", script, std::to_string(pid), name}, &status);
    int x = 0, y = 0, width = 0, height = 0;
    std::istringstream in(extents);
    in >> x >> y >> width >> height;
    // The stream test fails when the script printed fewer than four numbers. With x 100 and width
    // 80 the click lands at 140.
    ASSERT_TRUE(status == 0 && in && width > 0 && height > 0) << "no control named " << name << " on the screen";
    Xdo({"mousemove", std::to_string(x + width / 2), std::to_string(y + height / 2), "click", "1"});
}

std::string WaitForFile(const std::string& path)
{
    for (int i = 0; i < 300; ++i) {
        struct stat st;
        // Existence is taken as complete, which holds for writers that rename a finished file into
        // place, as the recording browser does.
        if (stat(path.c_str(), &st) == 0) return ReadFile(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::string();
}

std::string WriteRecordingBrowser(const std::string& folder, const std::string& record)
{
    const std::string browser = folder + "/browser";
    // The arguments go to a .tmp file that mv then renames, so a waiting reader never meets a
    // half-written record. The path stands in single quotes in the script and must not contain one
    // itself.
    WriteFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".tmp' && mv '" + record + ".tmp' '" +
                           record + "'\n");
    chmod(browser.c_str(), 0755);
    return browser;
}

ClientProcess::ClientProcess(const std::vector<std::string>& args, const std::vector<std::string>& launcher)
{
    std::string path = BinDir() + "/TolvaneStandaloneClient";
    // With a launcher its first word is the program to start, and the client's path follows as an
    // argument. Without one the client's path comes first.
    std::vector<char*> argv;
    for (const std::string& a : launcher) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ), 0) << argv[0];
}

ClientProcess::~ClientProcess()
{
    // Running() also reaps a client that has already ended, so no signal goes to a process id that
    // is no longer ours.
    if (Running()) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::vector<std::string> ClientProcess::Windows() const
{
    // No status is requested, so a search without a match is simply an empty list and not a test
    // failure.
    return Lines(RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}));
}

std::string ClientProcess::NewWindow(const std::vector<std::string>& known)
{
    // 600 rounds of 100 ms give about a minute plus the time of the searches. The loop ends early
    // when the client exits.
    for (int i = 0; i < 600 && Running(); ++i) {
        for (const std::string& w : Windows())
            if (std::find(known.begin(), known.end(), w) == known.end()) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::string();
}

int ClientProcess::Wait()
{
    for (int i = 0; i < 600 && Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return exitStatus_;
}

bool ClientProcess::Running()
{
    if (pid_ <= 0 || ended_) return false;
    int status = 0;
    // With WNOHANG the result is 0 while the client runs and its process id once it has ended. A
    // child can be reaped just once, so ended_ and exitStatus_ keep the outcome for later calls.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    ended_ = true;
    // A client ended by a signal has no exit code and gets -998, distinct from the -999 of one
    // that has not ended.
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -998;
    return false;
}

TraceViewerProcess::TraceViewerProcess() : out_(dir_.file("trace.txt"))
{
    const std::string program = BinDir() + "/tolvane-trace";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes straight into the file, so Output() can read it while the
    // viewer still runs.
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ), 0) << program;
    posix_spawn_file_actions_destroy(&actions);
    struct stat st;
    // Waits up to 5 s for the viewer's socket, so that a client started afterwards can find it.
    for (int i = 0; i < 100 && stat(Platform::TraceSocketPath().c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TraceViewerProcess::~TraceViewerProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string TraceViewerProcess::Output() const
{
    return ReadFile(out_);
}

bool TraceViewerProcess::WaitFor(const std::string& text) const
{
    for (int i = 0; i < 100; ++i) {
        if (Output().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace Testing
}  // namespace Tolvane
