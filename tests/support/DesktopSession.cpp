/*
 * Gives a test its own session bus with GNOME proxy settings, and a real tinyproxy whose log shows
 * which requests went through it. Both classes start their program in a separate process group,
 * wait until it can be reached and stop the group in the destructor. The session redirects the
 * environment first and then starts the bus, so programs started later by the test inherit the
 * private bus and settings folder.
 */
#include "support/DesktopSession.h"

#include "support/ClientDriver.h"
#include "support/HttpFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Tolvane {
namespace Testing {

namespace {

// Starts a program in a process group of its own, so that it and whatever it
// starts can be stopped together.
pid_t SpawnGroup(const std::vector<std::string>& argv)
{
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child the leader of a new group whose id is its own process id, which is
    // what StopGroup relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, &attributes, args.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    return pid;
}

void StopGroup(pid_t pid)
{
    // Negating these values would hit the wrong target: 0 addresses the test's own group, and -1
    // would turn into process 1.
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // The wait covers the leader alone, so members of the group that outlasted SIGTERM are killed
    // here.
    kill(-pid, SIGKILL);
}

bool WaitFor(const std::function<bool()>& ready)
{
    // 200 rounds of 50 ms make about 10 s, plus the time the checks take.
    for (int i = 0; i < 200; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Opens a connection and closes it at once, which shows that the server is listening without
// sending it anything.
bool Accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

}  // namespace

ScopedGnomeSession::ScopedGnomeSession()
{
    // Set before the bus starts: the settings service it starts inherits them
    // and writes into this database, not the machine's.
    configHome_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", dir_.file("config").c_str());
    desktop_ = std::make_unique<ScopedEnv>("XDG_CURRENT_DESKTOP", "GNOME");
    resolver_ = std::make_unique<ScopedEnv>("GIO_USE_PROXY_RESOLVER", nullptr);
    const std::string socketPath = dir_.file("bus");
    // With --nofork the spawned process stays the daemon itself, so daemon_ is the right one to
    // stop. The fixed socket path makes the address known without reading the daemon's output.
    daemon_ = SpawnGroup({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socketPath});
    struct stat st;
    if (daemon_ <= 0 || !WaitFor([&] { return stat(socketPath.c_str(), &st) == 0; })) {
        ADD_FAILURE() << "the session bus did not start";
        StopGroup(daemon_);
        // Marks the daemon as gone, so the destructor does not signal a process id that was
        // already reaped.
        daemon_ = -1;
    }
    // Set even after a failed start, so that later settings calls do not reach the bus of the
    // surrounding session.
    bus_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socketPath).c_str());
}

// Runs before the members are destroyed, so the bus stops while its folder still exists.
ScopedGnomeSession::~ScopedGnomeSession() { StopGroup(daemon_); }

void ScopedGnomeSession::Set(const std::string& schema, const std::string& key, const std::string& value)
{
    int status = -1;
    RunTool({"gsettings", "set", schema, key, value}, &status);
    EXPECT_EQ(status, 0) << "gsettings set " << schema << " " << key << " " << value;
}

void ScopedGnomeSession::UseManualProxy(const std::string& host, int port)
{
    for (const char* kind : {"http", "https"}) {
        const std::string schema = std::string("org.gnome.system.proxy.") + kind;
        Set(schema, "host", host);
        Set(schema, "port", std::to_string(port));
    }
    // GNOME leaves localhost and 127.0.0.0/8 out by default; the test servers live there.
    Set("org.gnome.system.proxy", "ignore-hosts", "[]");
    // The mode is written last, so the proxy is switched on with its host and port already in
    // place.
    Set("org.gnome.system.proxy", "mode", "manual");
}

void ScopedGnomeSession::UseProxyScript(const std::string& url)
{
    Set("org.gnome.system.proxy", "autoconfig-url", url);
    Set("org.gnome.system.proxy", "ignore-hosts", "[]");
    Set("org.gnome.system.proxy", "mode", "auto");
}

// Changes the mode alone; a host, port or script address set earlier stays stored.
void ScopedGnomeSession::UseNoProxy() { Set("org.gnome.system.proxy", "mode", "none"); }

TinyProxy::TinyProxy()
{
    port_ = ClosedPort();
    const std::string config = dir_.file("tinyproxy.conf");
    WriteFile(config, "Port " + std::to_string(port_) +
                          "\nListen 127.0.0.1\nTimeout 30\nMaxClients 50\nLogLevel Connect\nLogFile \"" +
                          dir_.file("log") + "\"\n");
    // The -d option keeps tinyproxy in the foreground, so pid_ is the proxy and not a parent that
    // exits.
    pid_ = SpawnGroup({"tinyproxy", "-d", "-c", config});
    if (pid_ <= 0 || !WaitFor([this] { return Accepts(port_); })) ADD_FAILURE() << "tinyproxy did not start";
}

TinyProxy::~TinyProxy() { StopGroup(pid_); }

std::string TinyProxy::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> TinyProxy::RequestLines() const
{
    std::vector<std::string> lines;
    std::istringstream log(ReadFile(dir_.file("log")));
    static const std::regex request(R"(Request \(file descriptor \d+\): (.*))");
    std::smatch m;
    for (std::string line; std::getline(log, line);)
        if (std::regex_search(line, m, request)) lines.push_back(m.str(1));
    return lines;
}

}  // namespace Testing
}  // namespace Tolvane
