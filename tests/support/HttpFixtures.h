// Real network parts for tests, all on loopback: a certificate authority made
// at test time with certificates it signs, HTTP and HTTPS servers (cpp-httplib),
// a TLS server that fails handshakes on purpose, a server that never answers,
// and a forwarding HTTP proxy that records what went through it.
#pragma once

#include "support/TestSupport.h"

#include <httplib.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tolvane {
namespace Testing {

/// PEM files of a test PKI, generated once per process in a temporary folder
/// (nothing secret is ever committed). Keys are P-256.
struct TestPki {
    std::string caFile;          ///< the test CA's certificate; trust it with ScopedTrustTestCa
    std::string caDir;           ///< a folder holding only the test CA under its subject-hash name
    std::string serverCert;      ///< signed by the test CA for localhost and 127.0.0.1
    std::string serverKey;
    std::string wrongHostCert;   ///< signed by the test CA, but only for "other.invalid"
    std::string wrongHostKey;
    std::string strangerCert;    ///< for localhost and 127.0.0.1, signed by an unknown CA
    std::string strangerKey;
};
const TestPki& GetTestPki();

/// Makes the client trust the test CA for its lifetime, named as a file
/// (SSL_CERT_FILE) or as a certificate folder (SSL_CERT_DIR); the other variable
/// is unset meanwhile.
class ScopedTrustTestCa {
public:
    enum class By { File, Folder };
    explicit ScopedTrustTestCa(By by = By::File);

private:
    ScopedEnv certFile_;
    ScopedEnv certDir_;
};

/// Clears the proxy variables libcurl would otherwise honour, so a test sees only
/// the proxies its settings choose.
class ScopedNoEnvironmentProxy {
public:
    ScopedNoEnvironmentProxy();

private:
    std::vector<std::unique_ptr<ScopedEnv>> vars_;
};

/// One request as a test server saw it.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::string body;
    std::multimap<std::string, std::string> headers;  // as httplib keeps them (name lookup is case-insensitive)
    std::string Header(const std::string& name) const;
};

/// An HTTP or HTTPS server (cpp-httplib) on 127.0.0.1 at a free port.
/// Add routes through routes() before Start(); it stops on destruction.
/// Requests are recorded through the post-routing handler: leave it alone.
class HttpTestServer {
public:
    /// Plain HTTP.
    HttpTestServer();
    /// HTTPS with the given certificate and key (e.g. GetTestPki().serverCert).
    HttpTestServer(const std::string& certFile, const std::string& keyFile);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    httplib::Server& routes() { return *server_; }
    /// Binds, starts listening in a thread and returns once it accepts.
    void Start();
    int port() const { return port_; }
    /// "http://127.0.0.1:<port><path>" (https for a TLS server).
    std::string Url(const std::string& path = "/") const;
    /// The same with another host name, e.g. "localhost".
    std::string UrlForHost(const std::string& host, const std::string& path = "/") const;
    /// Every request handled so far, in order.
    std::vector<RecordedRequest> Requests() const;

private:
    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

/// A loopback port on which nothing listens (just now: a server of the test's may take it).
int ClosedPort();

/// Accepts connections on 127.0.0.1 at a free port and hands each to Serve()
/// in its own thread; stops and joins everything on destruction.
class LoopbackListener {
public:
    virtual ~LoopbackListener();
    int port() const { return port_; }
    /// Connections accepted so far.
    int Connections() const { return connections_.load(); }

protected:
    LoopbackListener();
    /// Starts the accepting thread; call at the end of the derived constructor.
    void StartAccepting();
    /// Joins every thread; the derived destructor must call it first.
    void StopAccepting();
    /// Handles one connection; the socket is closed after it returns.
    virtual void Serve(int fd, int index) = 0;

private:
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<int> openFds_;
};

/// A TLS server (OpenSSL directly) whose first `failFirst` handshakes are
/// answered with a fatal handshake_failure alert (failFirst < 0: all of them);
/// later ones complete and get "HTTP/1.1 200 OK" with the body `body`.
/// It offers ALPN h2 and http/1.1 and records what each client offered.
class FlakyTlsServer : public LoopbackListener {
public:
    FlakyTlsServer(int failFirst, const std::string& body = "tls ok");
    ~FlakyTlsServer() override;
    std::string Url(const std::string& path = "/") const;
    /// ALPN protocol names the clients offered, in order of the handshakes.
    std::vector<std::vector<std::string>> OfferedProtocols() const;

protected:
    void Serve(int fd, int index) override;

private:
    struct Context;
    std::unique_ptr<Context> ctx_;
    int failFirst_;
    std::string body_;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> offered_;
    friend struct AlpnRecorder;
};

/// Accepts and reads, but never answers.
class SilentServer : public LoopbackListener {
public:
    SilentServer();
    ~SilentServer() override;
    std::string Url(const std::string& path = "/") const;

protected:
    void Serve(int fd, int index) override;
};

/// A forwarding HTTP proxy: absolute-form requests ("GET http://host:port/path")
/// are passed to their server in origin form, CONNECT opens a tunnel. Each
/// client connection serves the target of its first request only.
class TestProxy : public LoopbackListener {
public:
    TestProxy();
    ~TestProxy() override;
    /// "127.0.0.1" and the port as texts, as the settings record holds them.
    std::string Address() const { return "127.0.0.1"; }
    std::string Port() const { return std::to_string(port()); }
    /// Request lines received, e.g. "CONNECT 127.0.0.1:443 HTTP/1.1".
    std::vector<std::string> RequestLines() const;

protected:
    void Serve(int fd, int index) override;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace Testing
}  // namespace Tolvane
