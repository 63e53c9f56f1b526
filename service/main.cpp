// tolvane-service: the stand-in authentication service and download site.
#include "Admin.h"
#include "Crypto.h"
#include "DownloadSite.h"
#include "Service.h"

#include <openssl/ssl.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

using namespace TolvaneService;

namespace {

// The defaults describe a plain HTTP server on the loopback address; dataDir alone has no default,
// so ParseOptions refuses a command line without it.
struct Options {
    std::string dataDir;
    std::string host = "127.0.0.1";
    int port = 8080;
    // Below zero means no TLS listener at all, while 0 asks for any free port. ToPort refuses
    // negative numbers, so giving the option turns TLS on.
    int tlsPort = -1;
    std::string tlsCert;
    std::string tlsKey;
    std::string config;
    bool demo = false;
    int failHandshakes = 0;
    // The subcommand followed by its own arguments; when empty, main starts the servers instead.
    std::vector<std::string> command;
};

void Usage() {
    std::cerr << "usage: tolvane-service --data-dir DIR [--host H] [--port N]\n"
                 "         [--tls-port N --tls-cert FILE --tls-key FILE] [--demo]\n"
                 "         [--tls-fail-handshakes N] [--config FILE] [SUBCOMMAND ARGS...]\n"
                 "see service/README.md for the subcommands\n";
}

// Accepts 0 to 65535 and leaves port untouched on failure. strtol stops at the first character it
// cannot use, so "80x" leaves end at "x" and is refused; a number too big for long is clamped and
// fails the range test.
bool ToPort(const std::string& s, int& port) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end || v < 0 || v > 65535) return false;
    port = static_cast<int>(v);
    return true;
}

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next word as the option's value. It advances the loop's own i, so the value is
        // not read again as an option; it fails when the option is the last word.
        auto value = [&](std::string& target) {
            if (i + 1 >= argc) return false;
            target = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--data-dir") {
            if (!value(o.dataDir)) return false;
        } else if (a == "--host") {
            if (!value(o.host)) return false;
        } else if (a == "--port") {
            if (!value(v) || !ToPort(v, o.port)) return false;
        } else if (a == "--tls-port") {
            if (!value(v) || !ToPort(v, o.tlsPort)) return false;
        } else if (a == "--tls-cert") {
            if (!value(o.tlsCert)) return false;
        } else if (a == "--tls-key") {
            if (!value(o.tlsKey)) return false;
        } else if (a == "--config") {
            if (!value(o.config)) return false;
        } else if (a == "--tls-fail-handshakes") {
            // Not a port, but the same check serves: a whole number from 0 to 65535.
            if (!value(v) || !ToPort(v, o.failHandshakes)) return false;
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a.rfind("--", 0) == 0) {
            return false;
        } else {
            // The first word without leading dashes ends the service's options. With "--port 0 CMD
            // --x", command becomes CMD and --x, and --x is left for the subcommand to judge.
            o.command.assign(argv + i, argv + argc);
            break;
        }
    }
    return !o.dataDir.empty() && (o.tlsPort < 0 || (!o.tlsCert.empty() && !o.tlsKey.empty()));
}

std::atomic<int> g_handshakesToFail{0};

// Called by OpenSSL for each ClientHello. The load keeps the counter from sinking further once it
// is used up, and fetch_sub settles races: if two threads both see 1, one gets 1 back and fails
// its handshake, the other gets 0 and goes on.
int FailHandshake(SSL*, int* alert, void*) {
    if (g_handshakesToFail.load() > 0 && g_handshakesToFail.fetch_sub(1) > 0) {
        *alert = SSL_AD_HANDSHAKE_FAILURE;
        return SSL_CLIENT_HELLO_ERROR;
    }
    return SSL_CLIENT_HELLO_SUCCESS;
}

// Flushed line by line, because stdout is fully buffered when it is a pipe, and a program waiting
// for "ready" would otherwise not see it.
void PrintLine(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Binds the ports and fills in ctx before either listener thread starts, so request handlers find
// the final port numbers. Every failure return lies before the threads, when there is nothing to
// stop or join.
int Serve(Context& ctx, const Options& o) {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Every thread inherits the mask; the main thread alone waits for the signals.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the peer has closed then fails with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // Pages, logons and registrations older than a day can no longer be used.
    ctx.store.purge(Now() - 24 * 60 * 60);
    httplib::Server http;
    std::unique_ptr<httplib::SSLServer> tls;
    ApplyLimits(http);
    AddRoutes(http, ctx);
    // Port 0 lets the system choose, and the number it chose is returned. A fixed port yields only
    // success or failure, mapped here to the port itself or -1, so one test covers both.
    const int port = o.port == 0 ? http.bind_to_any_port(o.host) : (http.bind_to_port(o.host, o.port) ? o.port : -1);
    if (port <= 0) {
        std::cerr << "cannot listen on " << o.host << ":" << o.port << "\n";
        return 1;
    }
    ctx.httpPort = port;
    PrintLine("http-port=" + std::to_string(port));
    if (o.tlsPort >= 0) {
        tls = std::make_unique<httplib::SSLServer>(o.tlsCert.c_str(), o.tlsKey.c_str());
        if (!tls->is_valid()) {
            std::cerr << "cannot load the TLS certificate or key\n";
            return 1;
        }
        // Set before the TLS server listens, so the very first handshakes are the ones counted.
        g_handshakesToFail = o.failHandshakes;
        SSL_CTX_set_client_hello_cb(tls->ssl_context(), FailHandshake, nullptr);
        ApplyLimits(*tls);
        AddRoutes(*tls, ctx);
        const int tp = o.tlsPort == 0 ? tls->bind_to_any_port(o.host)
                                      : (tls->bind_to_port(o.host, o.tlsPort) ? o.tlsPort : -1);
        if (tp <= 0) {
            std::cerr << "cannot listen on " << o.host << ":" << o.tlsPort << "\n";
            return 1;
        }
        ctx.tlsPort = tp;
        PrintLine("tls-port=" + std::to_string(tp));
    }
    PrintLine("download-key=" + PublicKeyBase64(ctx.downloadKey));
    if (o.demo) {
        SeedDemo(ctx);
        const std::string base = "http://" + o.host + ":" + std::to_string(port);
        for (const char* site : {"plain", "gateway", "manager", "saml"}) {
            PrintLine(std::string("site ") + site + " " + base + "/site/" + site);
        }
        PrintLine("site logon " + base + "/tolvane/svh?toid=login");
        PrintLine("site account " + base + "/tolvane/svh?toid=account");
        PrintLine("site registration " + base + "/tolvane/svh?toid=m.MSetpcPage");
        PrintLine("download " + base + "/");
    }
    std::thread httpThread([&] { http.listen_after_bind(); });
    std::thread tlsThread;
    if (tls) tlsThread = std::thread([&] { tls->listen_after_bind(); });
    // stop() only ends a server that is already listening: a stop signal that
    // came between "ready" and the start of the loop would leave it running.
    while (!http.is_running() || (tls && !tls->is_running())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PrintLine("ready");

    int sig = 0;
    // The signals are blocked, so one that arrived during start-up has stayed pending and is taken
    // here at once.
    sigwait(&stopSignals, &sig);
    http.stop();
    if (tls) tls->stop();
    // Both threads use the local servers by reference, so they must end before this function
    // returns; destroying a thread that is still joinable would terminate the process.
    httpThread.join();
    if (tlsThread.joinable()) tlsThread.join();
    return 0;
}

}  // namespace

// Exit status 2 means a bad command line or configuration, 1 a failure while starting or running;
// a subcommand supplies its own status.
int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        Usage();
        return 2;
    }
    try {
        // The result is not checked because the directory usually exists already, and then keeps
        // its mode. Only the last path component is created.
        mkdir(o.dataDir.c_str(), 0700);
        // Store cannot be copied, so ctx refers to this object; declared first, it is destroyed
        // last.
        Store store(o.dataDir);
        Context ctx(store, MasterKey(o.dataDir));
        ctx.host = o.host;
        ctx.downloadKey = SecretKeyFile(o.dataDir, "download-signing.key");
        const std::string config = o.config.empty() ? o.dataDir + "/service.ini" : o.config;
        std::string error;
        // A file named with --config is always loaded, so a wrong path is not passed over
        // silently; the default service.ini is optional and is skipped when absent.
        if ((!o.config.empty() || access(config.c_str(), F_OK) == 0) &&
            !ctx.texts.load(config, error)) {
            std::cerr << error << "\n";
            return 2;
        }
        if (!o.command.empty()) return RunAdmin(ctx, o.command, std::cout, std::cerr);
        return Serve(ctx, o);
    } catch (const std::exception& e) {
        std::cerr << "tolvane-service: " << e.what() << "\n";
        return 1;
    }
}
