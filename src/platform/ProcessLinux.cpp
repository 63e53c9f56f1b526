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

ProgramResult RunProgram(const std::vector<std::string>& argv, OutputCapture capture, long timeLimitMs)
{
    ProgramResult result;
    if (argv.empty()) {
        return Fail(result, "CreateProcess is Error!", "no program");
    }
    const std::string program = ResolveProgram(argv[0]);
    if (program.empty()) {
        return Fail(result, "CreateProcess is Error!", argv[0] + ": not found");
    }

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return Fail(result, "CreatePipe is Error!", std::strerror(errno));
    }
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);

    FileActions fa;
    if (!fa.ok || posix_spawn_file_actions_adddup2(&fa.actions, writeEnd.fd, STDOUT_FILENO) != 0 ||
        (capture == OutputCapture::StdoutAndStderr &&
         posix_spawn_file_actions_adddup2(&fa.actions, writeEnd.fd, STDERR_FILENO) != 0)) {
        return Fail(result, "CreateProcess is Error!", "file actions");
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
        return Fail(result, "CreateProcess is Error!", "spawn attributes");
    }

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &fa.actions, &sa.attr, args.data(), environ);
    if (rc != 0) {
        return Fail(result, "CreateProcess is Error!", program + ": " + std::strerror(rc));
    }
    result.started = true;
    // Only the child may hold the write end now, or the reads below never see the end.
    writeEnd.Close();

    // Drain while the child runs: a child whose output outgrows the pipe
    // buffer would otherwise block in write() and never end. A tool that
    // never ends (or leaves a child holding the pipe) must not freeze the
    // caller: past the deadline the whole group is ended.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);
    bool timedOut = false;
    char buf[1024];
    for (;;) {
        const long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd pfd{readEnd.fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<long>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (ready == 0) continue;  // the deadline is checked above
        const ssize_t n = ::read(readEnd.fd, buf, sizeof buf);
        if (n > 0) {
            result.output.append(buf, static_cast<size_t>(n));
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else {
            break;
        }
    }
    readEnd.Close();

    // The pipe can also close before the tool ends (a tool that closes its
    // output and goes on): its end is awaited within the same deadline.
    int status = 0;
    pid_t w;
    for (;;) {
        if (timedOut) {
            ::kill(-pid, SIGKILL);
            result.output.clear();
        }
        w = ::waitpid(pid, &status, timedOut ? 0 : WNOHANG);
        if (w < 0 && errno == EINTR) continue;
        if (w != 0) break;
        if (Clock::now() >= deadline) {
            timedOut = true;
            continue;
        }
        ::usleep(1000);
    }
    if (w != pid) {
        return Fail(result, "WaitResult:WAIT_FAILED", std::strerror(errno));
    }
    if (timedOut) {
        return Fail(result, "WaitResult:WAIT_TIMEOUT",
                    program + ": no end within " + std::to_string(timeLimitMs) + " ms");
    }
    result.waited = true;
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitStatus = 128 + WTERMSIG(status);
    return result;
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
