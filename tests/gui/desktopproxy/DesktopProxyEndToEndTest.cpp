// The proxy a user's organisation sets on the desktop, followed by the real
// client: every request of a logon seen in a real proxy's log, an automatic
// configuration script served by the stand-in service that sends one host
// through the proxy and another direct, the client's own proxy setting taking
// precedence, and the environment's http_proxy where the desktop sets nothing.
#include "base/Settings.h"
#include "support/ClientDriver.h"
#include "support/DesktopSession.h"
#include "support/HttpFixtures.h"
#include "support/JourneyTrace.h"
#include "support/ServiceProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

std::string Bin(const std::string& program)
{
    const char* bin = std::getenv("TOLVANE_BIN_DIR");
    return std::string(bin ? bin : "build/bin") + "/" + program;
}

// The demo service with this PC registered for "taro", as its own reader sees the PC.
struct Service {
    ServiceProcess process{[] {
        ServiceProcess::Options o;
        o.demo = true;
        return o;
    }()};
    Service()
    {
        int status = -1;
        std::istringstream ids(RunTool({Bin("tolvane-pcid"), "1", "2", "3"}, &status));
        EXPECT_EQ(status, 0) << "tolvane-pcid";
        std::string version, id1, id2;
        while (ids >> version >> id1 >> id2) process.admin({"register-terminal", "taro", version, id1, id2});
    }
    std::string Url(const std::string& host, const std::string& path) const
    {
        return "http://" + host + ":" + std::to_string(process.port()) + path;
    }
};

// The user's settings: a recording browser, and the client's own proxy when given.
std::string PrepareSettings(const TempDir& folder, const std::string& ownProxyPort = std::string())
{
    const std::string record = folder.file("opened");
    const std::string browser = WriteRecordingBrowser(folder.path(), record);
    TvProgSettings settings;
    settings.defaultBrowserPath = wxString::FromUTF8(browser);
    if (!ownProxyPort.empty()) {
        settings.useProxySettings = true;
        settings.useSameProxyAddress = true;
        settings.httpProxyAddress = wxT("127.0.0.1");
        settings.httpProxyPort = wxString::FromUTF8(ownProxyPort);
    }
    EXPECT_TRUE(WriteTvProgSettings(settings));
    return record;
}

// Types the address into the main window and sends it; the login dialog's window, or empty.
std::string OpenAddress(ClientProcess& client, const std::string& address)
{
    const std::string main = client.NewWindow({});
    if (main.empty()) return std::string();
    Xdo({"windowfocus", "--sync", main});
    Xdo({"key", "--clearmodifiers", "ctrl+a"});
    Xdo({"type", "--delay", "5", address});
    const std::vector<std::string> before = client.Windows();
    Xdo({"key", "Return"});
    const std::string dialog = client.NewWindow(before);
    if (!dialog.empty()) {
        EXPECT_EQ(RunTool({"xdotool", "getwindowname", dialog}), "\n") << "a message box instead of the login dialog";
    }
    return dialog;
}

void LogOn(const std::string& dialog)
{
    Xdo({"windowfocus", "--sync", dialog});
    Xdo({"type", "--delay", "5", "taro"});
    Xdo({"key", "Return"});
    Xdo({"type", "--delay", "5", "taro-pass1"});
    Xdo({"key", "Return"});
}

size_t CountWith(const std::vector<std::string>& lines, const std::string& part)
{
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// The hand-over to the login dialog passed the proxy: the site's page and the gateway's post.
void ExpectHandOverThrough(const TinyProxy& proxy, const Service& service)
{
    const std::vector<std::string> lines = proxy.RequestLines();
    EXPECT_EQ(CountWith(lines, "GET " + service.Url("127.0.0.1", "/site/gateway") + " "), 1u) << Joined(lines);
    EXPECT_EQ(CountWith(lines, "POST " + service.Url("127.0.0.1", "/tolvane/gateway") + " "), 1u) << Joined(lines);
}

struct DesktopProxyEndToEnd : ::testing::Test {
    ScopedNoEnvironmentProxy noEnvironmentProxy;
    ScopedEnv noForcedResolver{"GIO_USE_PROXY_RESOLVER", nullptr};
    ScopedAppData appData;
    TempDir browserFolder;
    Service service;
};

TEST_F(DesktopProxyEndToEnd, GnomesManualProxyCarriesTheWholeLogon)
{
    TinyProxy proxy;
    TinyProxy environmentProxy;
    ScopedGnomeSession gnome;
    ASSERT_TRUE(gnome.ready());
    gnome.UseManualProxy("127.0.0.1", proxy.port());
    // The environment names another proxy and exempts the service's host: the
    // desktop's answer stands over both.
    ScopedEnv environment("http_proxy", environmentProxy.Url().c_str());
    ScopedEnv exempt("no_proxy", "127.0.0.1");
    const std::string opened = PrepareSettings(browserFolder);

    JourneyTrace trace;
    ClientProcess client;
    const std::string dialog = OpenAddress(client, service.Url("127.0.0.1", "/site/gateway"));
    ASSERT_FALSE(dialog.empty()) << "the login dialog did not appear";
    LogOn(dialog);
    EXPECT_EQ(client.Wait(), 0);
    EXPECT_NE(WaitForFile(opened).find("/tolvane/svh?reqkey="), std::string::npos);

    ExpectHandOverThrough(proxy, service);
    const std::vector<std::string> lines = proxy.RequestLines();
    // The logon's steps, each a post to the service's endpoint.
    EXPECT_GE(CountWith(lines, "POST " + service.Url("127.0.0.1", "/tolvane/sve;jsessionid=")), 2u) << Joined(lines);
    EXPECT_NE(trace.Output().find("proxy source: desktop (gnome): " + proxy.Url()), std::string::npos)
        << trace.Output();
    EXPECT_EQ(trace.Output().find("proxy source: environment"), std::string::npos);
    EXPECT_EQ(environmentProxy.RequestLines(), std::vector<std::string>{});
}

TEST_F(DesktopProxyEndToEnd, AProxyScriptSendsOneHostThroughTheProxyAndAnotherDirect)
{
    TinyProxy proxy;
    TempDir scriptFolder;
    WriteFile(scriptFolder.file("proxy.pac"), "function FindProxyForURL(url, host) {\n"
                                              "  if (host == \"localhost\") return \"DIRECT\";\n"
                                              "  return \"PROXY 127.0.0.1:" + std::to_string(proxy.port()) + "\";\n"
                                              "}\n");
    int status = -1;
    service.process.admin({"set-proxy-script", scriptFolder.file("proxy.pac")}, &status);
    ASSERT_EQ(status, 0);
    ScopedGnomeSession gnome;
    ASSERT_TRUE(gnome.ready());
    gnome.UseProxyScript(service.Url("127.0.0.1", "/proxy.pac"));
    // Set once the session's services run, which fetch the script: "DIRECT"
    // is a direct connection, not the environment's proxy.
    TinyProxy environmentProxy;
    ScopedEnv environment("http_proxy", environmentProxy.Url().c_str());

    // The same site and logon, reached once as 127.0.0.1 and once as localhost.
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        const bool proxied = host == "127.0.0.1";
        ScopedAppData ownFolder;
        TempDir browser;
        const std::string opened = PrepareSettings(browser);
        const size_t before = proxy.RequestLines().size();

        JourneyTrace trace;
        ClientProcess client;
        const std::string dialog = OpenAddress(client, service.Url(host, "/site/gateway"));
        ASSERT_FALSE(dialog.empty()) << "the login dialog did not appear";
        LogOn(dialog);
        EXPECT_EQ(client.Wait(), 0);
        EXPECT_NE(WaitForFile(opened).find("/tolvane/svh?reqkey="), std::string::npos);

        std::vector<std::string> lines = proxy.RequestLines();
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
        if (proxied) {
            EXPECT_EQ(CountWith(lines, "GET " + service.Url(host, "/site/gateway") + " "), 1u) << Joined(lines);
            EXPECT_GE(CountWith(lines, "POST " + service.Url(host, "/tolvane/sve;jsessionid=")), 2u) << Joined(lines);
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{});
        }
        EXPECT_EQ(environmentProxy.RequestLines(), std::vector<std::string>{});
        const std::string source = proxied ? "proxy source: desktop (gnome): " + proxy.Url()
                                           : std::string("proxy source: desktop (gnome): direct");
        EXPECT_NE(trace.Output().find(source), std::string::npos) << trace.Output();
    }
}

TEST_F(DesktopProxyEndToEnd, TheClientsOwnProxyWinsOverTheDesktops)
{
    TinyProxy desktopProxy;
    TinyProxy ownProxy;
    ScopedGnomeSession gnome;
    ASSERT_TRUE(gnome.ready());
    gnome.UseManualProxy("127.0.0.1", desktopProxy.port());
    PrepareSettings(browserFolder, std::to_string(ownProxy.port()));

    JourneyTrace trace;
    ClientProcess client;
    ASSERT_FALSE(OpenAddress(client, service.Url("127.0.0.1", "/site/gateway")).empty());
    ExpectHandOverThrough(ownProxy, service);
    EXPECT_EQ(desktopProxy.RequestLines(), std::vector<std::string>{});
    EXPECT_NE(trace.Output().find("proxy source: client setting"), std::string::npos) << trace.Output();
    EXPECT_EQ(trace.Output().find("proxy source: desktop"), std::string::npos);
}

TEST_F(DesktopProxyEndToEnd, WithNothingSetOnTheDesktopTheEnvironmentsProxyApplies)
{
    struct Case {
        const char* name;
        bool gnome;            // a GNOME session whose network settings say "Disabled"
        const char* resolver;  // GIO_USE_PROXY_RESOLVER
        std::string source;    // the trace's account, up to the proxy
    } cases[] = {
        // GNOME's resolver would answer "direct" for every address.
        {"GNOME without a proxy", true, nullptr, "environment (http_proxy; GNOME's proxy settings set none)"},
        // What a desktop other than GNOME has: libproxy, which leaves the variables to the transfer.
        {"libproxy", false, nullptr,
         "environment (http_proxy; the environment names a proxy and no desktop setting does)"},
        // What a PC without glib-networking has: the variables go to the transfer itself.
        {"no resolver", false, "dummy", "environment (http_proxy; the desktop has no proxy resolver)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TinyProxy proxy;
        ScopedEnv desktop("XDG_CURRENT_DESKTOP", nullptr);
        std::unique_ptr<ScopedGnomeSession> gnome;
        if (c.gnome) {
            gnome = std::make_unique<ScopedGnomeSession>();
            ASSERT_TRUE(gnome->ready());
            gnome->UseNoProxy();
        }
        ScopedEnv resolver("GIO_USE_PROXY_RESOLVER", c.resolver);
        ScopedEnv environment("http_proxy", proxy.Url().c_str());
        ScopedAppData ownFolder;
        PrepareSettings(browserFolder);

        JourneyTrace trace;
        ClientProcess client;
        ASSERT_FALSE(OpenAddress(client, service.Url("127.0.0.1", "/site/gateway")).empty());
        ExpectHandOverThrough(proxy, service);
        EXPECT_NE(trace.Output().find("proxy source: " + c.source), std::string::npos) << trace.Output();
    }
}

}  // namespace
