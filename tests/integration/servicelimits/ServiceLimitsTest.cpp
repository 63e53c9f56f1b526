// The stand-in service against clients that send too much or too slowly, and
// its master key against kills at start-up. Every client here is a raw socket
// on loopback with a deadline of its own, so no case can hang the suite.
#include "support/ServiceProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Tolvane::Testing;
namespace fs = std::filesystem;

namespace {

int Connect(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

/// Sends what it can without blocking past the deadline; false when the peer
/// stopped taking data (closed, or its buffers stayed full).
bool SendFor(int fd, const std::string& data, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    size_t done = 0;
    while (done < data.size()) {
        pollfd p{fd, POLLOUT, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

/// Reads until the peer closes, `enough` bytes arrived or the deadline passed.
std::string ReceiveFor(int fd, std::chrono::milliseconds limit, bool* closed = nullptr, size_t enough = 1 << 20)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string got;
    if (closed) *closed = false;
    while (got.size() < enough) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            if (closed) *closed = true;
            break;
        }
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

std::string PostHead(const std::string& extraHeaders)
{
    return "POST /tolvane/sve HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n" + extraHeaders + "\r\n";
}

}  // namespace

TEST(ServiceLimits, BodiesPastTheLimitAreRefusedBeforeTheyAreRead)
{
    ServiceProcess service;
    struct Case {
        const char* name;
        std::string head;
        std::string bodyStart;   // sent before the answer is awaited
        const char* statusLine;
    };
    const Case cases[] = {
        // 1 GiB announced, 64 KB sent: the answer must come without the rest.
        {"1 GiB announced", PostHead("Content-Length: 1073741824\r\n"), std::string(64 * 1024, 'a'),
         "HTTP/1.1 413"},
        {"one byte past the limit", PostHead("Content-Length: 1048577\r\n"), std::string(1024, 'a'),
         "HTTP/1.1 413"},
        {"length past 64 bits", PostHead("Content-Length: 99999999999999999999999\r\n"), "", "HTTP/1.1 400"},
        // A body of unknown length could only be bounded after reading it.
        {"chunked", PostHead("Transfer-Encoding: chunked\r\n"), "10000\r\n" + std::string(1024, 'a'),
         "HTTP/1.1 411"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = Connect(service.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendFor(fd, c.head, std::chrono::seconds(5)));
        SendFor(fd, c.bodyStart, std::chrono::seconds(5));
        bool closed = false;
        const std::string answer = ReceiveFor(fd, std::chrono::seconds(20), &closed);
        EXPECT_EQ(answer.rfind(c.statusLine, 0), 0u) << answer.substr(0, 200);
        // The unread body must not be taken for the next request: the service hangs up.
        EXPECT_TRUE(closed);
        close(fd);
    }

    // A body just under the limit is read whole and reaches the endpoint,
    // which names what is wrong with it.
    httplib::Client client("127.0.0.1", service.port());
    client.set_read_timeout(20, 0);
    const std::string body = "toid=nothing&pad=" + std::string(1024 * 1024 - 40, 'p');
    const auto res = client.Post("/tolvane/sve", body, "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(res->body, "bad request: unknown toid\n");
}

TEST(ServiceLimits, SlowClientsLeaveTheServiceToTheOthers)
{
    ServiceProcess service;
    // Sixteen clients that trickle a header line, one byte every half second;
    // each stops by itself after 60 bytes (30 s) or when the test is done.
    std::atomic<bool> done{false};
    std::vector<std::thread> slow;
    std::vector<int> fds;
    for (int i = 0; i < 16; ++i) {
        const int fd = Connect(service.port());
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
        slow.emplace_back([fd, &done] {
            SendFor(fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ", std::chrono::seconds(2));
            for (int b = 0; b < 60 && !done.load(); ++b) {
                if (!SendFor(fd, "x", std::chrono::seconds(2))) break;
                for (int t = 0; t < 5 && !done.load(); ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));

    // Meanwhile an ordinary client is served.
    httplib::Client client("127.0.0.1", service.port());
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(10, 0);
    const auto res = client.Get("/");
    done = true;
    for (auto& t : slow) t.join();
    for (int fd : fds) close(fd);
    ASSERT_TRUE(res) << "no answer while slow clients were connected";
    EXPECT_EQ(res->status, 200);
}

TEST(ServiceLimits, ASilentConnectionIsClosed)
{
    ServiceProcess service;
    const int fd = Connect(service.port());
    ASSERT_GE(fd, 0);
    bool closed = false;
    const std::string got = ReceiveFor(fd, std::chrono::seconds(20), &closed);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(got.empty());
    close(fd);
}

namespace {

std::string KeyPath(const std::string& dir) { return dir + "/master.key"; }

/// Runs the service on `dir` until it is ready or ends; its exit status, or -1 when it became ready.
int StartOnce(const std::string& dir)
{
    try {
        ServiceProcess::Options o;
        o.dataDir = dir;
        ServiceProcess s(o);
        return -1;
    } catch (const std::exception&) {
        return 1;
    }
}

}  // namespace

TEST(ServiceMasterKey, CreatedWholeAndPrivate)
{
    TempDir dir;
    ASSERT_EQ(StartOnce(dir.path()), -1);
    struct stat st {};
    ASSERT_EQ(stat(KeyPath(dir.path()).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The same key at the next start.
    const std::string key = ReadFile(KeyPath(dir.path()));
    ASSERT_EQ(StartOnce(dir.path()), -1);
    EXPECT_EQ(ReadFile(KeyPath(dir.path())), key);
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind("master.key.", 0), std::string::npos) << e.path();
}

TEST(ServiceMasterKey, EmptyKeyLeftByAnOldKillIsReplacedADamagedOneIsKept)
{
    {
        // What a kill between creating and writing the key used to leave.
        TempDir dir;
        WriteFile(KeyPath(dir.path()), "");
        ASSERT_EQ(StartOnce(dir.path()), -1);
        EXPECT_EQ(ReadFile(KeyPath(dir.path())).size(), 32u);
    }
    {
        TempDir dir;
        WriteFile(KeyPath(dir.path()), "short");
        EXPECT_EQ(StartOnce(dir.path()), 1);
        EXPECT_EQ(ReadFile(KeyPath(dir.path())), "short");
    }
}

TEST(ServiceMasterKey, KilledAtAnyMomentOfItsFirstStartTheKeyIsWholeOrAbsent)
{
    std::mt19937 random(12);
    const std::string program = ServiceProcess::programPath();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(program.c_str(), program.c_str(), "--data-dir", dir.path().c_str(), "--port", "0",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        struct stat st {};
        if (stat(KeyPath(dir.path()).c_str(), &st) == 0) {
            EXPECT_EQ(st.st_size, 32);
        }
        // Whatever the kill left, the service starts again.
        EXPECT_EQ(StartOnce(dir.path()), -1);
    }
}
