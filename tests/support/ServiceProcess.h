// Runs the real tolvane-service for a test: its own temporary data folder, ports picked by the
// system, stopped when the fixture goes away.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace Tolvane {
namespace Testing {

/// One running tolvane-service process (build/bin/tolvane-service, found through TOLVANE_BIN_DIR).
class ServiceProcess {
public:
    struct Options {
        /// Also listen for HTTPS with this certificate and key (PEM files); empty: HTTP only.
        std::string tlsCert;
        std::string tlsKey;
        /// Seed the demo accounts (see service/README.md).
        bool demo = false;
        /// Further command-line options, e.g. {"--tls-fail-handshakes", "1"}.
        std::vector<std::string> extraArgs;
        /// Use this data folder instead of a fresh temporary one (it is then not removed).
        std::string dataDir;
    };

    /// Starts the service and waits until it has printed its ports; throws std::runtime_error
    /// when it cannot be started.
    ServiceProcess();
    explicit ServiceProcess(const Options& options);
    /// Stops the service (SIGTERM, then waits) and removes the temporary data folder.
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    /// "http://127.0.0.1:PORT" (no trailing slash).
    std::string baseUrl() const;
    /// "https://127.0.0.1:PORT" when TLS was asked for, else the empty text.
    std::string tlsBaseUrl() const;
    int port() const { return port_; }
    int tlsPort() const { return tlsPort_; }
    const std::string& dataDir() const { return dataDir_; }
    /// Lines the service printed at start-up besides the ports (e.g. the demo sites with --demo).
    const std::vector<std::string>& startupLines() const { return startupLines_; }

    /// Runs `tolvane-service --data-dir <dataDir> <args...>` (an administrative subcommand) and
    /// returns what it printed on stdout; its exit status goes to *status when given. stdinText
    /// is fed to its standard input (e.g. a password given as "-").
    std::string admin(const std::vector<std::string>& args, int* status = nullptr,
                      const std::string& stdinText = std::string()) const;

    /// Stops the process (state stays in the data folder).
    void stop();
    /// Ends the process at once with SIGKILL, as a crash would: nothing of it runs any more
    /// (state stays in the data folder; restart() brings it back).
    void crash();
    /// Starts it again on the same data folder; the ports may change.
    void restart();
    bool running() const { return pid_ > 0; }

    /// Path of the service program.
    static std::string programPath();
    /// Writes a fresh self-signed certificate for 127.0.0.1/localhost and its key (PEM).
    static void MakeSelfSignedCertificate(const std::string& certPath, const std::string& keyPath);

private:
    void start();
    /// Waits for the process after a signal.
    void reap();

    Options options_;
    std::string dataDir_;
    bool ownDataDir_ = false;
    pid_t pid_ = -1;
    int port_ = 0;
    int tlsPort_ = 0;
    std::vector<std::string> startupLines_;
};

}  // namespace Testing
}  // namespace Tolvane
