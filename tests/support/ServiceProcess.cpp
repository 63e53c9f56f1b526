/*
 * Starts the service program as a child process, learns its ports from its standard output and
 * ends it by signal. start() spawns it and reads lines until "ready"; stop() and crash() differ
 * only in the signal, and both end in reap(), which clears the process id that running() tests.
 * The data folder outlives a stop, so restart() continues on the same state, and admin() runs a
 * second process on that folder. Certificates for the TLS port are made here with OpenSSL.
 */
#include "support/ServiceProcess.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace Tolvane {
namespace Testing {

namespace {

struct Child {
    pid_t pid = -1;
    int out = -1;  // read end of its stdout
    int in = -1;   // write end of its stdin
};

Child Spawn(const std::vector<std::string>& argv) {
    int outPipe[2];
    int inPipe[2];
    // O_CLOEXEC keeps these descriptors out of other programs the test starts; a stray copy of a
    // write end would keep the reader from seeing end of file. dup2 clears the flag on the copies
    // made below.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Child child;
    // fork + exec rather than posix_spawn, so that the service dies with the
    // test: a test that crashes must not leave a server behind that keeps the
    // test runner's output open (and the runner waiting) forever.
    int rc = 0;
    const pid_t parent = getpid();
    child.pid = fork();
    if (child.pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test died before prctl took effect, no death signal will come; a changed parent
        // id shows this, and the child leaves.
        if (getppid() != parent) _exit(127);
        dup2(outPipe[1], 1);
        dup2(inPipe[0], 0);
        execve(args[0], args.data(), environ);
        _exit(127);
    }
    if (child.pid < 0) rc = errno;
    close(outPipe[1]);
    close(inPipe[0]);
    if (rc != 0) {
        close(outPipe[0]);
        close(inPipe[1]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    child.out = outPipe[0];
    child.in = inPipe[1];
    return child;
}

// Reads one line; false at end of file or when the deadline passes (a guard against a hung
// child, not a measurement).
bool ReadLine(int fd, std::string& line, std::chrono::steady_clock::time_point deadline) {
    line.clear();
    for (;;) {
        // The time left is worked out afresh each round, so interruptions and slow output cannot
        // stretch the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char c;
        // One byte at a time, so nothing after the newline is swallowed and lost to the next call.
        // Text cut off by end of file without a newline counts as no line.
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (c == '\n') return true;
        line.push_back(c);
    }
}

std::string MakeTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/tolvane-service-XXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    return templ;
}

}  // namespace

std::string ServiceProcess::programPath() {
    const char* dir = std::getenv("TOLVANE_BIN_DIR");
    return std::string(dir && *dir ? dir : "build/bin") + "/tolvane-service";
}

ServiceProcess::ServiceProcess() : ServiceProcess(Options()) {}

ServiceProcess::ServiceProcess(const Options& options) : options_(options) {
    if (options_.dataDir.empty()) {
        dataDir_ = MakeTempDir();
        ownDataDir_ = true;
    } else {
        dataDir_ = options_.dataDir;
    }
    try {
        start();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the folder is
        // removed here.
        if (ownDataDir_) std::filesystem::remove_all(dataDir_);
        throw;
    }
}

ServiceProcess::~ServiceProcess() {
    stop();
    if (ownDataDir_) {
        std::error_code ec;
        std::filesystem::remove_all(dataDir_, ec);
    }
}

void ServiceProcess::start() {
    std::vector<std::string> argv{programPath(), "--data-dir", dataDir_, "--port", "0"};
    if (!options_.tlsCert.empty()) {
        argv.insert(argv.end(), {"--tls-port", "0", "--tls-cert", options_.tlsCert, "--tls-key",
                                 options_.tlsKey});
    }
    if (options_.demo) argv.push_back("--demo");
    argv.insert(argv.end(), options_.extraArgs.begin(), options_.extraArgs.end());

    Child child = Spawn(argv);
    close(child.in);
    pid_ = child.pid;
    // Values from an earlier run are cleared, since restart() comes through here again.
    port_ = 0;
    tlsPort_ = 0;
    startupLines_.clear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string line;
    bool ready = false;
    while (ReadLine(child.out, line, deadline)) {
        if (line.rfind("http-port=", 0) == 0) {
            // The offset is the length of the prefix: "http-port=40123" gives 40123. Text that is
            // no number gives 0 and fails the check below.
            port_ = std::atoi(line.c_str() + 10);
        } else if (line.rfind("tls-port=", 0) == 0) {
            tlsPort_ = std::atoi(line.c_str() + 9);
        } else if (line == "ready") {
            ready = true;
            break;
        } else {
            startupLines_.push_back(line);
        }
    }
    // The service prints nothing after "ready"; it ignores a closed pipe.
    close(child.out);
    if (!ready || port_ <= 0) {
        stop();
        throw std::runtime_error("tolvane-service did not start (" + programPath() + ")");
    }
}

void ServiceProcess::stop() {
    // Besides letting a second call do nothing, this keeps -1 away from kill, which would signal
    // every process the user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    reap();
}

void ServiceProcess::crash() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    reap();
}

void ServiceProcess::reap() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void ServiceProcess::restart() {
    stop();
    start();
}

std::string ServiceProcess::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string ServiceProcess::tlsBaseUrl() const {
    return tlsPort_ > 0 ? "https://127.0.0.1:" + std::to_string(tlsPort_) : std::string();
}

std::string ServiceProcess::admin(const std::vector<std::string>& args, int* status,
                                  const std::string& stdinText) const {
    std::vector<std::string> argv{programPath(), "--data-dir", dataDir_};
    argv.insert(argv.end(), args.begin(), args.end());
    Child child = Spawn(argv);
    if (!stdinText.empty()) {
        // Small texts only: they fit the pipe buffer, so this cannot block.
        (void)!write(child.in, stdinText.data(), stdinText.size());
    }
    // Closing the write end gives the child end of file, also when there was no text to send.
    close(child.in);
    std::string out;
    char buf[4096];
    // Output is read to its end before waiting; a child with more output than the pipe holds would
    // otherwise block and never exit.
    for (;;) {
        const ssize_t n = read(child.out, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(child.out);
    int st = 0;
    while (waitpid(child.pid, &st, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1; a program that could not be executed gives 127 from
    // Spawn.
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

void ServiceProcess::MakeSelfSignedCertificate(const std::string& certPath,
                                               const std::string& keyPath) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert) throw std::runtime_error("cannot create a certificate");
    // The stored value is one less than the version: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from an hour ago, so a slightly slow clock still accepts it, until 30 days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 30);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    // Current TLS clients match the host against these names rather than the CN, and an address
    // needs an IP entry.
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name,
                                              "IP:127.0.0.1,DNS:localhost");
    if (ext) {
        X509_add_ext(cert.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    if (!X509_sign(cert.get(), key.get(), EVP_sha256())) {
        throw std::runtime_error("cannot sign the certificate");
    }
    FILE* f = std::fopen(certPath.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + certPath);
    PEM_write_X509(f, cert.get());
    std::fclose(f);
    // Opened with an explicit mode so that a newly created key file is open to its owner only from
    // the start; an existing file keeps its mode.
    const int fd = open(keyPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    f = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!f) throw std::runtime_error("cannot write " + keyPath);
    PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

}  // namespace Testing
}  // namespace Tolvane
