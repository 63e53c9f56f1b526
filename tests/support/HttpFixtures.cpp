#include "support/HttpFixtures.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Tolvane {
namespace Testing {

// ---- test PKI ----------------------------------------------------------------

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr NewKey()
{
    KeyPtr key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key) throw std::runtime_error("EVP_EC_gen failed");
    return key;
}

// The context tells OpenSSL whose data to use: "hash" is computed from the public key of `cert`,
// while "keyid:always" is taken from the issuer's own key identifier. So the public key must be
// set before this call, and an issuer must already carry its identifier.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    // X509V3_set_ctx does not touch the configuration field, so it is cleared here; `ctx` starts
    // uninitialised.
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) throw std::runtime_error("bad certificate extension");
    // X509_add_ext appends a copy (-1 means at the end), so the original is still ours to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `commonName`; self-signed when issuer is null.
CertPtr MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                        const char* subjectAltName, long serial)
{
    CertPtr cert(X509_new(), X509_free);
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from a day ago to 30 days ahead, so a clock that is a few hours off does not
    // invalidate it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // A self-signed certificate takes its issuer name from its own subject, which must therefore
    // be filled in by now.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    // subjectAltName is read only for issued certificates, so the CAs may pass null for it.
    if (issuer == nullptr) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        AddExtension(cert.get(), signer, NID_subject_alt_name, subjectAltName);
    }
    // Signing comes last because the signature covers names, dates and extensions; a later change
    // would invalidate it. X509_sign returns the signature's size, or 0 on failure.
    if (X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) == 0)
        throw std::runtime_error("X509_sign failed");
    return cert;
}

// Writes one object: the key, unencrypted, when `key` is given, otherwise the certificate. The
// file is closed before the result is checked, so a failed write does not leak it.
void WritePem(const std::string& path, X509* cert, EVP_PKEY* key)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + path);
    const bool ok = key != nullptr ? PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr)
                                   : PEM_write_X509(f, cert);
    std::fclose(f);
    if (!ok) throw std::runtime_error("PEM write failed for " + path);
}

// Keeps the folder and the paths into it together for one lifetime. The CA keys exist only while
// the constructor runs, and the stranger CA's certificate is never written, so a client has no
// file from which to trust it.
struct PkiFiles {
    TempDir dir;
    TestPki pki;

    PkiFiles()
    {
        KeyPtr caKey = NewKey();
        CertPtr ca = MakeCertificate(caKey.get(), "Tolvane Test CA", nullptr, nullptr, nullptr, 1);
        KeyPtr strangerCaKey = NewKey();
        CertPtr strangerCa =
            MakeCertificate(strangerCaKey.get(), "Unknown Test CA", nullptr, nullptr, nullptr, 2);
        pki.caFile = dir.file("ca.pem");
        WritePem(pki.caFile, ca.get(), nullptr);
        // OpenSSL finds a CA in a folder by the hash of its subject name.
        pki.caDir = dir.file("cadir");
        if (mkdir(pki.caDir.c_str(), 0700) != 0) throw std::runtime_error("cannot create " + pki.caDir);
        char hashName[32];
        // For example, a hash of 0x1a2b3c gives "001a2b3c.0". The suffix numbers certificates with
        // equal hashes; with one CA in the folder it is 0.
        std::snprintf(hashName, sizeof hashName, "%08lx.0", X509_subject_name_hash(ca.get()));
        WritePem(pki.caDir + "/" + hashName, ca.get(), nullptr);

        // `base` is both the common name and the file stem: "server" yields server.crt and
        // server.key, whose paths go back through the two references.
        const auto issue = [this](const char* base, X509* issuer, EVP_PKEY* issuerKey,
                                  const char* altNames, long serial, std::string& certFile,
                                  std::string& keyFile) {
            KeyPtr key = NewKey();
            CertPtr cert = MakeCertificate(key.get(), base, issuer, issuerKey, altNames, serial);
            certFile = dir.file(std::string(base) + ".crt");
            keyFile = dir.file(std::string(base) + ".key");
            WritePem(certFile, cert.get(), nullptr);
            WritePem(keyFile, nullptr, key.get());
        };
        // The IP entry is needed because clients match a numeric address in a URL against IP
        // entries, not DNS names.
        const char* loopbackNames = "DNS:localhost,IP:127.0.0.1";
        issue("server", ca.get(), caKey.get(), loopbackNames, 10, pki.serverCert, pki.serverKey);
        // This one fails only the name check, since its chain leads to the trusted CA; the
        // stranger below has the right names and fails only the chain check.
        issue("wronghost", ca.get(), caKey.get(), "DNS:other.invalid", 11, pki.wrongHostCert,
              pki.wrongHostKey);
        issue("stranger", strangerCa.get(), strangerCaKey.get(), loopbackNames, 12, pki.strangerCert,
              pki.strangerKey);
    }
};

}  // namespace

const TestPki& GetTestPki()
{
    // Built on the first call, even when threads race for it, and kept until exit, so the returned
    // reference stays valid. If the constructor throws, the next call tries again.
    static PkiFiles files;
    return files.pki;
}

// One variable receives a path and the other null, so trust comes by the chosen route alone.
ScopedTrustTestCa::ScopedTrustTestCa(By by)
    : certFile_("SSL_CERT_FILE", by == By::File ? GetTestPki().caFile.c_str() : nullptr),
      certDir_("SSL_CERT_DIR", by == By::Folder ? GetTestPki().caDir.c_str() : nullptr)
{
}

ScopedNoEnvironmentProxy::ScopedNoEnvironmentProxy()
{
    // no_proxy is cleared too, since it could exempt loopback addresses from the proxy a test has
    // chosen.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        vars_.push_back(std::make_unique<ScopedEnv>(name, nullptr));
}

// ---- HttpTestServer ------------------------------------------------------------

std::string RecordedRequest::Header(const std::string& name) const
{
    // A missing header and one with an empty value both give an empty string.
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

HttpTestServer::HttpTestServer() : server_(std::make_unique<httplib::Server>()) {}

HttpTestServer::HttpTestServer(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())), tls_(true)
{
    // httplib does not throw for an unusable certificate or key; it reports this only through
    // is_valid().
    if (!server_->is_valid()) throw std::runtime_error("HTTPS server cannot load " + certFile);
}

HttpTestServer::~HttpTestServer()
{
    // The thread runs inside server_, so it must be stopped and joined before the members go. A
    // server that was never started has no thread to join.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void HttpTestServer::Start()
{
    // Recorded before the response goes out, so a client that has its answer
    // finds the request in Requests().
    server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        r.body = req.body;
        for (const auto& h : req.headers) r.headers.emplace(h.first, h.second);
        // Handlers run on httplib's worker threads. The record is completed first, so the lock
        // covers only the append.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(r));
    });
    // The socket listens once bound, so a client may connect before the
    // accepting thread runs.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a test server");
    // listen_after_bind() blocks until stop(), hence the separate thread.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is ignored until the server runs, so a test that ends at once
    // must not be able to stop it earlier.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string HttpTestServer::Url(const std::string& path) const { return UrlForHost("127.0.0.1", path); }

std::string HttpTestServer::UrlForHost(const std::string& host, const std::string& path) const
{
    return std::string(tls_ ? "https://" : "http://") + host + ":" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> HttpTestServer::Requests() const
{
    // Returns a copy, so the caller can walk it while further requests arrive.
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// ---- LoopbackListener ------------------------------------------------------------

namespace {

// Returns a connected socket that the caller must close, or -1. Only the first IPv4 address found
// is tried, and the host may be any that resolves.
int ConnectLoopback(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // "localhost" is the loopback address by definition (and so for libcurl);
    // a minimal root may have no /etc/hosts to tell the resolver.
    const std::string name = host == "localhost" ? std::string("127.0.0.1") : host;
    if (getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    return fd;
}

bool SendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished
        // peer into an error return; otherwise SIGPIPE would end the test program.
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads up to the end of a request head; what came after it stays in `rest`.
bool ReadHead(int fd, std::string& head, std::string& rest)
{
    std::string buf;
    char chunk[4096];
    // The whole buffer is searched each time, because the blank line may be split between two
    // reads.
    while (buf.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buf.append(chunk, static_cast<size_t>(n));
    }
    // The blank line stays in the head: "GET / HTTP/1.1\r\n\r\nabc" gives a head of 18 bytes and
    // "abc" as the rest.
    const size_t end = buf.find("\r\n\r\n") + 4;
    head = buf.substr(0, end);
    rest = buf.substr(end);
    return true;
}

// Copies both ways until either side closes.
void Splice(int a, int b)
{
    char chunk[16384];
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    // Twenty seconds without data in either direction also end the copying. Both sockets stay open
    // for their owners to close.
    while (poll(fds, 2, 20000) > 0) {
        for (int i = 0; i < 2; ++i) {
            // Hang-ups and errors are read as well: recv() then reports the end, and the loop
            // stops instead of spinning on poll().
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t n = recv(fds[i].fd, chunk, sizeof chunk, 0);
            if (n <= 0 || !SendAll(fds[1 - i].fd, chunk, static_cast<size_t>(n))) return;
        }
    }
}

}  // namespace

LoopbackListener::LoopbackListener()
{
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname() reads back below.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 16) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot open a loopback listener");
    port_ = ntohs(addr.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    // Does nothing if the derived destructor has already stopped everything, as it must: by now
    // the derived Serve() is gone.
    StopAccepting();
    if (listenFd_ >= 0) close(listenFd_);
}

// Serve() can be called as soon as this thread runs, so everything it uses must be constructed
// before.
void LoopbackListener::StartAccepting()
{
    acceptor_ = std::thread([this] {
        pollfd p{listenFd_, POLLIN, 0};
        while (!stopping_) {
            // A blocking accept() would never notice stopping_; with this timeout the flag is
            // looked at about every 50 ms.
            if (poll(&p, 1, 50) <= 0) continue;
            const int fd = accept(listenFd_, nullptr, nullptr);
            if (fd < 0) continue;
            // Indexes start at 0 in order of acceptance. The count rises before Serve() runs, so
            // Connections() includes connections still being handled.
            const int index = connections_++;
            std::lock_guard<std::mutex> lock(mutex_);
            openFds_.push_back(fd);
            workers_.emplace_back([this, fd, index] {
                Serve(fd, index);
                // The peer sees the end at once; the descriptor itself is closed
                // only after every worker is joined, so its number is not reused.
                shutdown(fd, SHUT_RDWR);
            });
        }
    });
}

void LoopbackListener::StopAccepting()
{
    // The first call does the work and later ones return, since both derived and base destructors
    // call this. The flag is never reset, so a stopped listener cannot be restarted.
    if (stopping_.exchange(true)) return;
    // The acceptor goes first, so no socket or worker can be added while the lists are walked.
    // Workers never take this mutex, so joining them while holding it cannot deadlock.
    if (acceptor_.joinable()) acceptor_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    // Wake workers blocked in a read, then close once they are done.
    for (int fd : openFds_) shutdown(fd, SHUT_RDWR);
    for (std::thread& t : workers_) t.join();
    for (int fd : openFds_) close(fd);
    workers_.clear();
    openFds_.clear();
}

// ---- FlakyTlsServer ------------------------------------------------------------

struct FlakyTlsServer::Context {
    SSL_CTX* ctx = nullptr;
    // SSL_CTX_free accepts null, which is what `ctx` holds if SSL_CTX_new failed.
    ~Context() { SSL_CTX_free(ctx); }
};

// OpenSSL calls Select during a handshake, on the connection's worker thread, with the server as
// `arg`. It is called only when a client offers ALPN, so clients without it, and connections
// refused before the handshake, leave no entry in offered_.
struct AlpnRecorder {
    static int Select(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
                      unsigned int inlen, void* arg)
    {
        auto* server = static_cast<FlakyTlsServer*>(arg);
        std::vector<std::string> names;
        // Each name follows a byte with its length. An offer of h2 and http/1.1 takes 12 bytes,
        // and `i` goes from 0 to 3 to 12.
        for (unsigned int i = 0; i < inlen;) {
            const unsigned int n = in[i];
            names.emplace_back(reinterpret_cast<const char*>(in + i + 1), n);
            i += 1 + n;
        }
        {
            std::lock_guard<std::mutex> lock(server->mutex_);
            server->offered_.push_back(names);
        }
        // Offered h2 first so that a client that can speak it would take it.
        static const unsigned char kServerProtocols[] = "\x02h2\x08http/1.1";
        unsigned char* chosen = nullptr;
        // The subtraction leaves out the literal's closing NUL. With no protocol in common the
        // handshake goes on without ALPN. The list is static because `chosen` may point into it
        // after this function returns.
        if (SSL_select_next_proto(&chosen, outlen, kServerProtocols, sizeof kServerProtocols - 1, in,
                                  inlen) != OPENSSL_NPN_NEGOTIATED)
            return SSL_TLSEXT_ERR_NOACK;
        *out = chosen;
        return SSL_TLSEXT_ERR_OK;
    }
};

FlakyTlsServer::FlakyTlsServer(int failFirst, const std::string& body)
    : ctx_(std::make_unique<Context>()), failFirst_(failFirst), body_(body)
{
    ctx_->ctx = SSL_CTX_new(TLS_server_method());
    const TestPki& pki = GetTestPki();
    if (ctx_->ctx == nullptr ||
        SSL_CTX_use_certificate_file(ctx_->ctx, pki.serverCert.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_->ctx, pki.serverKey.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("cannot set up the TLS test server");
    SSL_CTX_set_alpn_select_cb(ctx_->ctx, &AlpnRecorder::Select, this);
    // Comes last because a connection may use the context, failFirst_ and body_ at once.
    StartAccepting();
}

// Workers use the TLS context and offered_, so they must finish before those members are
// destroyed.
FlakyTlsServer::~FlakyTlsServer() { StopAccepting(); }

std::string FlakyTlsServer::Url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(port()) + path;
}

std::vector<std::vector<std::string>> FlakyTlsServer::OfferedProtocols() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return offered_;
}

void FlakyTlsServer::Serve(int fd, int index)
{
    // With failFirst 2, connections 0 and 1 are refused and 2 is served; 0 refuses none.
    if (failFirst_ < 0 || index < failFirst_) {
        // Read the client's hello, then refuse it: a fatal handshake_failure alert.
        char hello[4096];
        // Closing a socket with unread input can reset the connection, and the client might then
        // lose the alert.
        if (recv(fd, hello, sizeof hello, 0) <= 0) return;
        static const unsigned char kAlert[] = {0x15, 0x03, 0x03, 0x00, 0x02, 0x02, 0x28};
        SendAll(fd, reinterpret_cast<const char*>(kAlert), sizeof kAlert);
        return;
    }
    SSL* ssl = SSL_new(ctx_->ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
        std::string head;
        char chunk[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const int n = SSL_read(ssl, chunk, sizeof chunk);
            if (n <= 0) break;
            head.append(chunk, static_cast<size_t>(n));
        }
        // The answer does not depend on the request. "Connection: close" makes a client open a new
        // connection for its next request, which then gets the next index.
        const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                     std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" +
                                     body_;
        SSL_write(ssl, response.data(), static_cast<int>(response.size()));
        SSL_shutdown(ssl);
    }
    // SSL_set_fd leaves the descriptor with its owner, so this does not close it; the base class
    // does.
    SSL_free(ssl);
}

// ---- SilentServer ----------------------------------------------------------------

SilentServer::SilentServer() { StartAccepting(); }

SilentServer::~SilentServer() { StopAccepting(); }

std::string SilentServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

void SilentServer::Serve(int fd, int)
{
    char chunk[4096];
    // Ends when the client hangs up or when StopAccepting() shuts the socket down, so stopping
    // does not wait for the client.
    while (recv(fd, chunk, sizeof chunk, 0) > 0) {
    }
}

// ---- TestProxy ----------------------------------------------------------------------

TestProxy::TestProxy() { StartAccepting(); }

// Workers append to lines_, so they must be joined before it is destroyed.
TestProxy::~TestProxy() { StopAccepting(); }

std::vector<std::string> TestProxy::RequestLines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

// Reads one request head, works out the server it names, connects there and then relays bytes both
// ways. A request line it cannot split ends the connection without an answer.
void TestProxy::Serve(int fd, int)
{
    std::string head, rest;
    if (!ReadHead(fd, head, rest)) return;
    const std::string line = head.substr(0, head.find("\r\n"));
    {
        // Recorded before anything is forwarded, so a client that has its answer finds the line in
        // RequestLines().
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }
    const size_t sp1 = line.find(' ');
    const size_t sp2 = line.rfind(' ');
    if (sp1 == std::string::npos || sp2 <= sp1) return;
    const std::string method = line.substr(0, sp1);
    const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string authority, originForm;
    if (method == "CONNECT") {
        authority = target;
    } else {
        const size_t scheme = target.find("://");
        if (scheme == std::string::npos) return;
        const size_t slash = target.find('/', scheme + 3);
        authority = target.substr(scheme + 3, slash == std::string::npos ? std::string::npos
                                                                        : slash - scheme - 3);
        originForm = slash == std::string::npos ? "/" : target.substr(slash);
    }
    const size_t colon = authority.rfind(':');
    const std::string host = authority.substr(0, colon);
    // Without a colon the whole authority is the host and the port is 80.
    const int port = colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1);
    const int upstream = ConnectLoopback(host, port);
    if (upstream < 0) {
        static const char kBadGateway[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        SendAll(fd, kBadGateway, sizeof kBadGateway - 1);
        return;
    }
    if (method == "CONNECT") {
        static const char kEstablished[] = "HTTP/1.1 200 Connection established\r\n\r\n";
        SendAll(fd, kEstablished, sizeof kEstablished - 1);
    } else {
        // line.substr(sp2) starts with the space before the version, and the head's remainder
        // starts with the line break, so only the target changes. `rest` holds body bytes read
        // along with the head; later ones pass through Splice().
        const std::string forwarded = method + " " + originForm + line.substr(sp2) +
                                      head.substr(line.size()) + rest;
        SendAll(upstream, forwarded.data(), forwarded.size());
    }
    Splice(fd, upstream);
    // Only the upstream socket is closed here; `fd` belongs to the base class.
    close(upstream);
}

// The socket is bound to get a free port number but never listens, and is closed before the number
// is returned, so a connection there is refused as long as no one else takes the port.
int ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace Testing
}  // namespace Tolvane
