// Linux implementation of child processes and private temporary files.
#include "platform/Platform.h"
#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Tolvane {
namespace Platform {

namespace {

// Closes on scope exit, so every early return leaves no descriptor behind.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    void Close()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

struct SpawnAttributes {
    posix_spawnattr_t attr;
    bool ok = false;
    SpawnAttributes() { ok = posix_spawnattr_init(&attr) == 0; }
    ~SpawnAttributes()
    {
        if (ok) posix_spawnattr_destroy(&attr);
    }
};

struct FileActions {
    posix_spawn_file_actions_t actions;
    bool ok = false;
    FileActions() { ok = posix_spawn_file_actions_init(&actions) == 0; }
    ~FileActions()
    {
        if (ok) posix_spawn_file_actions_destroy(&actions);
    }
};

bool IsExecutableFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

ProgramResult& Fail(ProgramResult& r, const char* failure, const std::string& detail)
{
    r.failure = failure;
    r.detail = detail;
    return r;
}

}  // namespace

std::string DefaultHelperFolder()
{
    const std::string own(ExecutableFolder().utf8_str());
    const std::string installed = own + "/../libexec/" + kPackageName;
    char real[PATH_MAX];
    struct stat st;
    if (::stat(installed.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        ::realpath(installed.c_str(), real) != nullptr)
        return real;
    return own;
}

namespace {
std::mutex helperFolderLock;
std::string helperFolderOverride;
}  // namespace

void SetHelperFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(helperFolderLock);
    helperFolderOverride = folder;
}

std::string HelperFolder()
{
    {
        std::lock_guard<std::mutex> lock(helperFolderLock);
        if (!helperFolderOverride.empty()) return helperFolderOverride;
    }
    return DefaultHelperFolder();
}

bool IsOwnHelper(const std::string& name) { return name == "wmic"; }

std::string ResolveProgram(const std::string& name)
{
    if (name.empty()) return std::string();
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    // A program of the same name that happens to be on PATH is somebody
    // else's: the identifier must come from the tool we ship and know.
    const std::string own = HelperFolder() + "/" + name;
    if (IsOwnHelper(name)) return IsExecutableFile(own) ? own : std::string();
    if (const char* path = std::getenv("PATH")) {
        std::string all(path);
        size_t start = 0;
        while (start <= all.size()) {
            size_t end = all.find(':', start);
            if (end == std::string::npos) end = all.size();
            std::string dir = all.substr(start, end - start);
            if (dir.empty()) dir = ".";
            const std::string candidate = dir + "/" + name;
            if (IsExecutableFile(candidate)) return candidate;
            start = end + 1;
        }
    }
    return IsExecutableFile(own) ? own : std::string();
}

namespace {

// One started program of a batch.
struct Running {
    ProgramResult result;
    std::string program;
    pid_t pid = -1;
    Fd readEnd;
    bool timedOut = false;
};

// Starts argv[0] with its output on a pipe; on failure the result says which
// step failed and nothing is left running.
void Start(const std::vector<std::string>& argv, OutputCapture capture, Running& run)
{
    ProgramResult& result = run.result;
    if (argv.empty()) {
        Fail(result, "CreateProcess is Error!", "no program");
        return;
    }
    run.program = ResolveProgram(argv[0]);
    if (run.program.empty()) {
        Fail(result, "CreateProcess is Error!", argv[0] + ": not found");
        return;
    }

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        Fail(result, "CreatePipe is Error!", std::strerror(errno));
        return;
    }
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);

    FileActions fa;
    if (!fa.ok || posix_spawn_file_actions_adddup2(&fa.actions, writeEnd.fd, STDOUT_FILENO) != 0 ||
        (capture == OutputCapture::StdoutAndStderr &&
         posix_spawn_file_actions_adddup2(&fa.actions, writeEnd.fd, STDERR_FILENO) != 0)) {
        Fail(result, "CreateProcess is Error!", "file actions");
        return;
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // A group of its own, so that on a time-out the tool and everything it
    // started (a grandchild holding the pipe) can be ended together.
    SpawnAttributes sa;
    if (!sa.ok || posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETPGROUP) != 0 ||
        posix_spawnattr_setpgroup(&sa.attr, 0) != 0) {
        Fail(result, "CreateProcess is Error!", "spawn attributes");
        return;
    }

    const int rc = posix_spawn(&run.pid, run.program.c_str(), &fa.actions, &sa.attr, args.data(), environ);
    if (rc != 0) {
        run.pid = -1;
        Fail(result, "CreateProcess is Error!", run.program + ": " + std::strerror(rc));
        return;
    }
    result.started = true;
    // Only the child may hold the write end now, or the reads never see the end.
    writeEnd.Close();
    run.readEnd.fd = readEnd.fd;
    readEnd.fd = -1;
}

using Clock = std::chrono::steady_clock;

long MsLeft(Clock::time_point deadline)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

// Drains every pipe while the programs run: a child whose output outgrows the
// pipe buffer would otherwise block in write() and never end. A pipe still
// open at the deadline marks its program as hung.
void Drain(std::vector<Running>& runs, Clock::time_point deadline)
{
    char buf[1024];
    std::vector<pollfd> fds;
    std::vector<Running*> owners;
    for (;;) {
        fds.clear();
        owners.clear();
        for (Running& run : runs) {
            if (run.readEnd.fd < 0) continue;
            fds.push_back(pollfd{run.readEnd.fd, POLLIN, 0});
            owners.push_back(&run);
        }
        if (fds.empty()) return;
        const long left = MsLeft(deadline);
        if (left <= 0) {
            for (Running* run : owners) run->timedOut = true;
            return;
        }
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            for (Running* run : owners) run->readEnd.Close();
            return;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            Running& run = *owners[i];
            const ssize_t n = ::read(run.readEnd.fd, buf, sizeof buf);
            if (n > 0)
                run.result.output.append(buf, static_cast<size_t>(n));
            else if (!(n < 0 && (errno == EINTR || errno == EAGAIN)))
                run.readEnd.Close();
        }
    }
}

// Waits up to ms for the child to end: on a process descriptor when the
// system has them, so the end is seen the moment it comes, else in short steps.
void AwaitEnd(pid_t pid, long ms)
{
#ifdef SYS_pidfd_open
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long>(ms, INT_MAX)));
        ::close(pidfd);
        return;
    }
#endif
    (void)ms;
    ::usleep(1000);
}

// The pipe can also close before the tool ends (a tool that closes its output
// and goes on): its end is awaited within the same deadline.
void Reap(Running& run, Clock::time_point deadline, long timeLimitMs)
{
    ProgramResult& result = run.result;
    int status = 0;
    pid_t w;
    for (;;) {
        if (run.timedOut) {
            ::kill(-run.pid, SIGKILL);
            result.output.clear();
        }
        w = ::waitpid(run.pid, &status, run.timedOut ? 0 : WNOHANG);
        if (w < 0 && errno == EINTR) continue;
        if (w != 0) break;
        const long left = MsLeft(deadline);
        if (left <= 0) {
            run.timedOut = true;
            continue;
        }
        AwaitEnd(run.pid, left);
    }
    if (w != run.pid) {
        Fail(result, "WaitResult:WAIT_FAILED", std::strerror(errno));
        return;
    }
    if (run.timedOut) {
        Fail(result, "WaitResult:WAIT_TIMEOUT", run.program + ": no end within " + std::to_string(timeLimitMs) + " ms");
        return;
    }
    result.waited = true;
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitStatus = 128 + WTERMSIG(status);
}

}  // namespace

std::vector<ProgramResult> RunPrograms(const std::vector<std::vector<std::string>>& commands,
                                       OutputCapture capture, long timeLimitMs)
{
    std::vector<Running> runs(commands.size());
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);
    for (size_t i = 0; i < commands.size(); ++i) Start(commands[i], capture, runs[i]);
    Drain(runs, deadline);
    std::vector<ProgramResult> results;
    results.reserve(runs.size());
    for (Running& run : runs) {
        if (run.pid > 0) Reap(run, deadline, timeLimitMs);
        results.push_back(std::move(run.result));
    }
    return results;
}

ProgramResult RunProgram(const std::vector<std::string>& argv, OutputCapture capture, long timeLimitMs)
{
    return std::move(RunPrograms({argv}, capture, timeLimitMs).front());
}

std::string WritePrivateTempFile(const std::string& content, const std::string& suffix)
{
    std::string tmpl = std::string(TempFolder().utf8_str()) + "/tolvane-XXXXXX" + suffix;
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // mkstemps creates the file exclusively (O_EXCL) with mode 0600: nobody
    // else can have planted it, nor read what is written into it.
    const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) return std::string();
    Fd file(fd);
    const std::string path(name.data());
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(file.fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::unlink(path.c_str());
            return std::string();
        }
        done += static_cast<size_t>(n);
    }
    if (::close(file.fd) != 0) {
        file.fd = -1;
        ::unlink(path.c_str());
        return std::string();
    }
    file.fd = -1;
    return path;
}

}  // namespace Platform
}  // namespace Tolvane
