/*
 * Binds a datagram socket at the trace path and decodes what arrives on a reader thread. The
 * environment variable must be set before the path is asked for, and the socket bound before the
 * thread starts. Finish() joins the thread, so the destructor closes the socket only after the
 * last read.
 */
#include "support/TraceCollector.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Tolvane {
namespace Testing {

TraceCollector::TraceCollector() : env_("XDG_RUNTIME_DIR", dir_.path().c_str())
{
    std::string path = Platform::TraceSocketPath();
    mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // One byte is held back so the zeroed address keeps its final NUL.
    path.copy(a.sun_path, sizeof(a.sun_path) - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0) << path;
    timeval tv{0, 100000};  // how soon the reader notices Finish
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    reader_ = std::thread([this] { Read(); });
}

TraceCollector::~TraceCollector()
{
    Finish();
    close(fd_);
}

std::vector<Platform::TraceRecord> TraceCollector::Finish()
{
    if (reader_.joinable()) {
        stop_ = true;
        reader_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

void TraceCollector::Read()
{
    std::string buf(70000, '\0');
    for (;;) {
        const ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
        if (n < 0) {
            if (stop_) return;  // nothing is left once the sender is done
            continue;
        }
        Platform::TraceRecord r;
        // Each recv yields one datagram; one that does not decode is dropped.
        if (Platform::DecodeTraceRecord(buf.substr(0, static_cast<size_t>(n)), r)) {
            std::lock_guard<std::mutex> lock(mutex_);
            records_.push_back(r);
        }
    }
}

}  // namespace Testing
}  // namespace Tolvane
