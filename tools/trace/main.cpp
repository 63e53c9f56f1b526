// tolvane-trace: prints the client's trace records as they arrive.
//
// Binds the per-user trace socket the client sends its records to and writes
// one line per record: local time, thread, file:line, function, message.
// Only one viewer can hold the socket; a second one refuses to start. On
// SIGINT or SIGTERM the socket is removed again.
#include "platform/Platform.h"
#include "platform/ShownText.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using Tolvane::Platform::TraceRecord;

namespace {

constexpr size_t kMaxDatagram = 64 * 1024;

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The folder must be ours and closed to others: a record may carry addresses
// and user ids, and a socket planted by someone else would receive them.
bool PrepareFolder(const std::string& folder)
{
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "tolvane-trace: cannot create %s: %s\n", folder.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 0077) != 0) {
        std::fprintf(stderr, "tolvane-trace: %s is not a private folder of this user\n", folder.c_str());
        return false;
    }
    return true;
}

std::string FormatTime(std::int64_t seconds)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

// A field of the record as bytes, escaped as the message is; bytes that are
// not UTF-8 are escaped one by one.
std::string Visible(const std::string& field)
{
    const wxString text = wxString::FromUTF8(field.data(), field.size());
    if (!text.empty() || field.empty()) return std::string(Tolvane::VisibleEscapes(text).utf8_str());
    std::string out;
    for (unsigned char c : field) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            out += escaped;
        }
    }
    return out;
}

void PrintRecord(const TraceRecord& r)
{
    // The client ends every message with CR LF and writes its inner line feeds
    // as CR LF too (the debugger channel's form). On a terminal the last line
    // end goes and continuation lines are indented, so they stay visibly
    // inside their record.
    // Escape sequences in a record (a service's message may carry any) would
    // drive the terminal instead of being read: they are printed as escapes.
    std::string message(Tolvane::VisibleEscapes(r.message).utf8_str());
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    std::string shown;
    for (size_t i = 0; i < message.size(); ++i) {
        char c = message[i];
        if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
        shown += c;
        if (c == '\n') shown += "    ";
    }
    std::printf("%s [%llu] %s:%d %s: %s\n", FormatTime(r.time).c_str(), static_cast<unsigned long long>(r.thread),
                Visible(r.file).c_str(), r.line, Visible(r.function).c_str(), shown.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        bool help = std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0;
        std::fprintf(help ? stdout : stderr,
                     "usage: tolvane-trace\n"
                     "Prints the trace records of TolvaneStandaloneClient as they arrive.\n"
                     "Socket: %s\n",
                     Tolvane::Platform::TraceSocketPath().c_str());
        return help ? 0 : 2;
    }

    const std::string socketPath = Tolvane::Platform::TraceSocketPath();
    const std::string folder = FolderOf(socketPath);
    if (!PrepareFolder(folder)) return 1;

    // The lock, not the socket file, says whether a viewer is alive: a viewer
    // that was killed leaves its socket behind but never its lock.
    const std::string lockPath = folder + "/trace.lock";
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        std::fprintf(stderr, "tolvane-trace: cannot open %s: %s\n", lockPath.c_str(), std::strerror(errno));
        return 1;
    }
    if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "tolvane-trace: another viewer is already listening on %s\n", socketPath.c_str());
        return 1;
    }

    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof(addr.sun_path)) {
        std::fprintf(stderr, "tolvane-trace: socket path too long: %s\n", socketPath.c_str());
        return 1;
    }
    socketPath.copy(addr.sun_path, socketPath.size());

    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::fprintf(stderr, "tolvane-trace: socket: %s\n", std::strerror(errno));
        return 1;
    }
    unlink(socketPath.c_str());  // left behind by a viewer that did not end cleanly
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        std::fprintf(stderr, "tolvane-trace: cannot listen on %s: %s\n", socketPath.c_str(), std::strerror(errno));
        return 1;
    }
    chmod(socketPath.c_str(), 0600);

    // Signals are only taken while waiting, so none is lost between checks.
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    struct sigaction sa {};
    sa.sa_handler = [](int) {};
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    std::fprintf(stderr, "tolvane-trace: listening on %s\n", socketPath.c_str());
    std::fflush(stderr);

    std::vector<char> buf(kMaxDatagram);
    int status = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int n = ppoll(&p, 1, nullptr, &waitMask);
        if (n < 0) {
            if (errno == EINTR) break;  // asked to stop
            std::fprintf(stderr, "tolvane-trace: poll: %s\n", std::strerror(errno));
            status = 1;
            break;
        }
        ssize_t got = recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
        if (got < 0) continue;
        TraceRecord record;
        if (!Tolvane::Platform::DecodeTraceRecord(std::string(buf.data(), static_cast<size_t>(got)), record)) {
            std::fprintf(stderr, "tolvane-trace: skipped a malformed record (%zd bytes)\n", got);
            continue;
        }
        PrintRecord(record);
    }

    close(fd);
    unlink(socketPath.c_str());
    std::fprintf(stderr, "tolvane-trace: stopped\n");
    return status;
}
