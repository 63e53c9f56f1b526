// The desktop's proxy for an address as GIO's real resolvers answer it on this
// machine. Each question runs in a fresh process, as GIO settles on its
// resolver once per process.
#include "platform/DesktopProxy.h"
#include "support/ClientDriver.h"
#include "support/DesktopSession.h"
#include "support/HttpFixtures.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

struct Choice {
    std::string source;
    std::string proxy;
    std::string account;
};

std::string ProbePath()
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.rfind('/') + 1) + "desktop-proxy-probe";
}

std::vector<Choice> Ask(const std::vector<std::string>& urls)
{
    std::vector<std::string> argv{ProbePath()};
    argv.insert(argv.end(), urls.begin(), urls.end());
    int status = -1;
    std::istringstream out(RunTool(argv, &status));
    EXPECT_EQ(status, 0);
    std::vector<Choice> choices;
    for (std::string line; std::getline(out, line);) {
        Choice c;
        const size_t a = line.find('\t');
        const size_t b = line.find('\t', a + 1);
        c.source = line.substr(0, a);
        c.proxy = line.substr(a + 1, b - a - 1);
        c.account = line.substr(b + 1);
        choices.push_back(c);
    }
    EXPECT_EQ(choices.size(), urls.size());
    choices.resize(urls.size());
    return choices;
}

// Only the variables a case sets reach the probe.
struct CleanProxyEnvironment {
    ScopedNoEnvironmentProxy proxies;
    ScopedEnv resolver{"GIO_USE_PROXY_RESOLVER", nullptr};
    ScopedEnv desktop{"XDG_CURRENT_DESKTOP", nullptr};
};

const char* const kUnusedProxy = "http://127.0.0.1:9";

TEST(DesktopProxyChoice, WithoutARealResolverTheEnvironmentDecides)
{
    CleanProxyEnvironment clean;
    // What GIO does when glib-networking is not installed.
    ScopedEnv dummy("GIO_USE_PROXY_RESOLVER", "dummy");
    {
        ScopedEnv proxy("http_proxy", kUnusedProxy);
        const Choice c = Ask({"http://127.0.0.1:8080/x"})[0];
        EXPECT_EQ(c.source, "environment");
        EXPECT_EQ(c.account, "environment (http_proxy; the desktop has no proxy resolver)");
    }
    const Choice c = Ask({"http://127.0.0.1:8080/x"})[0];
    EXPECT_EQ(c.source, "environment");
    EXPECT_EQ(c.account, "none (no proxy variable in the environment; the desktop has no proxy resolver)");
}

TEST(DesktopProxyChoice, OutsideGnomeTheVariablesStayLibcurlsAndLibproxyAnswersTheRest)
{
    CleanProxyEnvironment clean;
    {
        // libproxy would send an https address through http_proxy too; the
        // transfer has always read the variables by its own rules.
        ScopedEnv proxy("http_proxy", kUnusedProxy);
        for (const char* url : {"http://127.0.0.1:8080/x", "https://127.0.0.1:8443/x"}) {
            SCOPED_TRACE(url);
            const Choice c = Ask({url})[0];
            EXPECT_EQ(c.source, "environment");
            EXPECT_EQ(c.proxy, "");
        }
        EXPECT_EQ(Ask({"http://127.0.0.1:8080/x"})[0].account,
                  "environment (http_proxy; the environment names a proxy and no desktop setting does)");
    }
    const Choice c = Ask({"http://127.0.0.1:8080/x"})[0];
    EXPECT_EQ(c.source, "desktop");
    EXPECT_EQ(c.proxy, "");
    EXPECT_EQ(c.account, "desktop (libproxy): direct");
}

TEST(DesktopProxyChoice, GnomeManualProxyWithItsExceptionsAndNoPasswordInTheTrace)
{
    CleanProxyEnvironment clean;
    ScopedGnomeSession gnome;
    ASSERT_TRUE(gnome.ready());
    gnome.UseManualProxy("127.0.0.1", 3999);
    gnome.Set("org.gnome.system.proxy.http", "use-authentication", "true");
    gnome.Set("org.gnome.system.proxy.http", "authentication-user", "taro");
    gnome.Set("org.gnome.system.proxy.http", "authentication-password", "s3cret");
    gnome.Set("org.gnome.system.proxy", "ignore-hosts", "['localhost']");
    // A proxy variable does not count while GNOME names a proxy.
    ScopedEnv environment("http_proxy", kUnusedProxy);

    const std::vector<Choice> c = Ask({"http://127.0.0.1:8080/x", "https://127.0.0.1:8443/y", "http://localhost:8080/"});
    EXPECT_EQ(c[0].source, "desktop");
    EXPECT_EQ(c[0].proxy, "http://taro:s3cret@127.0.0.1:3999");
    EXPECT_EQ(c[0].account, "desktop (gnome): http://127.0.0.1:3999");
    EXPECT_EQ(c[1].source, "desktop");
    EXPECT_EQ(c[1].proxy, "http://127.0.0.1:3999");
    EXPECT_EQ(c[2].source, "desktop");
    EXPECT_EQ(c[2].proxy, "") << "an exception of GNOME's goes direct";
    EXPECT_EQ(c[2].account, "desktop (gnome): direct");
}

TEST(DesktopProxyChoice, GnomeWithoutAProxyLeavesTheEnvironmentInForce)
{
    CleanProxyEnvironment clean;
    ScopedGnomeSession gnome;
    ASSERT_TRUE(gnome.ready());
    gnome.UseNoProxy();
    ScopedEnv proxy("http_proxy", kUnusedProxy);
    const Choice c = Ask({"http://127.0.0.1:8080/x"})[0];
    EXPECT_EQ(c.source, "environment");
    EXPECT_EQ(c.account, "environment (http_proxy; GNOME's proxy settings set none)");
}

TEST(DesktopProxyChoice, AResolverThatFailsLeavesTheEnvironmentInForce)
{
    CleanProxyEnvironment clean;
    ScopedGnomeSession gnome;
    ASSERT_TRUE(gnome.ready());
    gnome.UseManualProxy("127.0.0.1", 3999);
    ScopedEnv proxy("http_proxy", kUnusedProxy);
    // An address GIO cannot parse: GNOME's resolver answers with an error.
    const Choice c = Ask({"http://%zz/"})[0];
    EXPECT_EQ(c.source, "environment");
    EXPECT_EQ(c.proxy, "");
    EXPECT_EQ(c.account.rfind("environment (http_proxy; desktop (gnome) failed: ", 0), 0u) << c.account;
}

TEST(DesktopProxyChoice, GnomeAutomaticScriptChoosesPerHost)
{
    CleanProxyEnvironment clean;
    HttpTestServer pacServer;
    pacServer.routes().Get("/proxy.pac", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("function FindProxyForURL(url, host) {\n"
                        "  if (host == \"localhost\") return \"DIRECT\";\n"
                        "  return \"PROXY 127.0.0.1:3999; DIRECT\";\n"
                        "}\n",
                        "application/x-ns-proxy-autoconfig");
    });
    pacServer.Start();
    ScopedGnomeSession gnome;
    ASSERT_TRUE(gnome.ready());
    gnome.UseProxyScript(pacServer.Url("/proxy.pac"));

    const std::vector<Choice> c = Ask({"http://127.0.0.1:8080/x", "http://localhost:8080/x"});
    EXPECT_EQ(c[0].source, "desktop");
    EXPECT_EQ(c[0].proxy, "http://127.0.0.1:3999");
    EXPECT_EQ(c[0].account, "desktop (gnome): http://127.0.0.1:3999");
    EXPECT_EQ(c[1].source, "desktop");
    EXPECT_EQ(c[1].proxy, "");
    EXPECT_FALSE(pacServer.Requests().empty()) << "the script was never fetched";
}

TEST(DesktopProxyChoice, AScriptThatNeverComesFallsBackToTheEnvironment)
{
    CleanProxyEnvironment clean;
    SilentServer never;
    ScopedGnomeSession gnome;
    ASSERT_TRUE(gnome.ready());
    gnome.UseProxyScript(never.Url("/proxy.pac"));
    ScopedEnv proxy("http_proxy", kUnusedProxy);

    // The second question does not wait again: a hanging script server must
    // not cost every request of a logon the whole wait.
    const std::vector<Choice> c = Ask({"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/y"});
    EXPECT_EQ(c[0].source, "environment");
    EXPECT_EQ(c[0].account, "environment (http_proxy; the desktop's resolver did not answer within " +
                                std::to_string(Platform::kDesktopProxyWaitMilliseconds / 1000) + " s)");
    EXPECT_EQ(c[1].source, "environment");
    EXPECT_EQ(c[1].account, "environment (http_proxy; an earlier question to the desktop went unanswered)");
}

}  // namespace
