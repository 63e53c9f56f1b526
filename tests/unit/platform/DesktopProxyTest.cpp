// Turning the desktop resolver's answer into the transfer's proxy, keeping
// passwords out of the trace, and naming the environment variable the
// transfer would read when the desktop has nothing to say.
#include "platform/DesktopProxy.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

TEST(DesktopProxyAnswer, FirstUsableEntryBecomesTheTransfersProxy)
{
    struct Case {
        const char* name;
        std::vector<std::string> answer;
        bool usable;
        const char* proxy;
    };
    const Case cases[] = {
        {"direct", {"direct://"}, true, ""},
        {"http proxy as it stands", {"http://proxy.corp:3128"}, true, "http://proxy.corp:3128"},
        {"credentials are handed on", {"http://u:p%40ss@proxy.corp:8080"}, true, "http://u:p%40ss@proxy.corp:8080"},
        {"https proxy", {"https://proxy.corp:443"}, true, "https://proxy.corp:443"},
        // GIO passes host names to SOCKS 5 proxies and tries 5 first for an unversioned one.
        {"SOCKS 5 resolves names at the proxy", {"socks5://s.corp:1080"}, true, "socks5h://s.corp:1080"},
        {"unversioned SOCKS", {"socks://s.corp:1080"}, true, "socks5h://s.corp:1080"},
        {"SOCKS 4a", {"socks4a://s.corp:1080"}, true, "socks4a://s.corp:1080"},
        {"SOCKS 4", {"socks4://s.corp:1080"}, true, "socks4://s.corp:1080"},
        {"scheme in capitals", {"HTTP://proxy.corp:3128"}, true, "http://proxy.corp:3128"},
        {"order of preference kept", {"http://first:1", "direct://"}, true, "http://first:1"},
        {"direct before a proxy", {"direct://", "http://second:1"}, true, ""},
        {"unknown kinds are passed over", {"ftp://f.corp:21", "gopher://g", "http://p:1"}, true, "http://p:1"},
        {"a proxy without a host is passed over", {"http://", "http://:8080", "direct://"}, true, ""},
        {"nothing usable", {"ftp://f.corp:21", "mystery"}, false, ""},
        {"empty answer", {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string proxy = "untouched";
        EXPECT_EQ(Platform::ProxyForTransfer(c.answer, proxy), c.usable);
        EXPECT_EQ(proxy, c.usable ? std::string(c.proxy) : std::string("untouched"));
    }
}

TEST(DesktopProxyAnswer, TraceShowsNoPassword)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://proxy.corp:3128", "http://proxy.corp:3128"},
        {"http://user:secret@proxy.corp:3128", "http://proxy.corp:3128"},
        {"http://user@proxy.corp:3128", "http://proxy.corp:3128"},
        // Written by hand without escaping: nothing of the password may remain.
        {"http://user:se/cr@t@proxy.corp:3128", "http://proxy.corp:3128"},
        {"socks5h://u:p@s.corp:1080", "socks5h://s.corp:1080"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(Platform::ProxyWithoutCredentials(c.first), c.second);
    }
}

TEST(DesktopProxyEnvironment, NamesTheVariableTheTransferReads)
{
    struct Case {
        const char* name;
        const char* url;
        std::vector<std::pair<const char*, const char*>> env;
        const char* expected;
    };
    const Case cases[] = {
        {"nothing set", "http://a/", {}, ""},
        {"http_proxy for http", "http://a/", {{"http_proxy", "http://p:1"}}, "http_proxy"},
        // The transfer library leaves the upper-case form out for http (a CGI program's "Proxy:" header).
        {"HTTP_PROXY is not read", "http://a/", {{"HTTP_PROXY", "http://p:1"}}, ""},
        {"https_proxy for https", "https://a/", {{"https_proxy", "http://p:1"}, {"http_proxy", "http://q:1"}},
         "https_proxy"},
        {"HTTPS_PROXY for https", "https://a/", {{"HTTPS_PROXY", "http://p:1"}}, "HTTPS_PROXY"},
        {"http_proxy does not serve https", "https://a/", {{"http_proxy", "http://p:1"}}, ""},
        {"scheme in capitals", "HTTPS://a/", {{"https_proxy", "http://p:1"}}, "https_proxy"},
        {"all_proxy last", "https://a/", {{"all_proxy", "socks5://s:1"}}, "all_proxy"},
        {"ALL_PROXY last", "http://a/", {{"ALL_PROXY", "socks5://s:1"}}, "ALL_PROXY"},
        {"empty values count as unset", "http://a/", {{"http_proxy", ""}, {"all_proxy", ""}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv h("http_proxy", nullptr), H("HTTP_PROXY", nullptr), s("https_proxy", nullptr),
            S("HTTPS_PROXY", nullptr), a("all_proxy", nullptr), A("ALL_PROXY", nullptr);
        std::vector<std::unique_ptr<ScopedEnv>> set;
        for (const auto& e : c.env) set.push_back(std::make_unique<ScopedEnv>(e.first, e.second));
        EXPECT_EQ(Platform::EnvironmentProxyVariable(c.url), c.expected);
    }
}

}  // namespace
