// The proxy choice from the settings record, seen at real proxies on loopback.
#include "HttpTestUtil.h"
#include "base/Settings.h"
#include "support/HttpFixtures.h"
#include "transport/CurlHolder.h"

#include <gtest/gtest.h>

namespace Tolvane {
namespace Testing {
namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

// How the address is written, not only which server it reaches: the upper-case and slashless forms
// lead to the same servers as the usual ones.
enum class Target { Http, Https, HttpsUpperCase, HttpUpperCase, NoSlashes, HttpByName };
enum class Via { Direct, HttpProxy, HttpsProxy };

// expectedResult is what SetProxySettings returns, expectedVia is where the request is really
// seen. They are separate because a direct request can come with either result.
struct ProxyCase {
    const char* name;
    bool useProxy;
    bool sameProxy;
    std::vector<const char*> exclude;
    Target target;
    bool expectedResult;
    Via expectedVia;
};

// GoogleTest finds this by the parameter's type and prints the case's name in failures instead of
// the raw bytes of the structure.
void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }

class ProxyTest : public ::testing::TestWithParam<ProxyCase> {
protected:
    void SetUp() override
    {
        // The settings record is shared by the whole program. TearDown puts the copy back even
        // when an ASSERT ends the test early.
        saved = GetTvProgSettings(0);
        for (HttpTestServer* s : {&plain, &secure}) {
            s->routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("hello", "text/plain");
            });
            s->Start();
        }
    }
    void TearDown() override { GetTvProgSettings(0) = saved; }

    std::string UrlFor(Target t) const
    {
        switch (t) {
        case Target::Http: return plain.Url("/hello");
        case Target::HttpByName: return plain.UrlForHost("localhost", "/hello");
        case Target::HttpUpperCase: return "HTTP://" + plain.Url("/hello").substr(7);
        // With no scheme, libcurl falls back to http for this address, so the request still
        // reaches the plain server although no proxy gets set.
        case Target::NoSlashes: return plain.Url("/hello").substr(7);
        case Target::Https: return secure.Url("/hello");
        case Target::HttpsUpperCase: return "HTTPS://" + secure.Url("/hello").substr(8);
        }
        // Each value of the enumeration returns above; this only gives the function a result on
        // every path.
        return std::string();
    }

    ScopedNoEnvironmentProxy noEnvironmentProxy;
    ScopedTrustTestCa trust;
    SeamRecorder seams;
    TvProgSettings saved;
    HttpTestServer plain;
    HttpTestServer secure{GetTestPki().serverCert, GetTestPki().serverKey};
    TestProxy httpProxy;
    TestProxy httpsProxy;
};

TEST_P(ProxyTest, RequestTakesTheProxyTheSettingsChoose)
{
    const ProxyCase& c = GetParam();
    TvProgSettings& s = GetTvProgSettings(0);
    s.useProxySettings = c.useProxy;
    s.useSameProxyAddress = c.sameProxy;
    s.httpProxyAddress = W(httpProxy.Address());
    s.httpProxyPort = W(httpProxy.Port());
    s.httpsProxyAddress = W(httpsProxy.Address());
    s.httpsProxyPort = W(httpsProxy.Port());
    // Entries are appended below, so those from the saved settings must go first or they could
    // exclude the target as well.
    s.excludeAddress.clear();
    for (const char* e : c.exclude) s.excludeAddress.push_back(W(e));

    const std::string url = UrlFor(c.target);
    const FetchResult r = Fetch(W(url));
    EXPECT_EQ(c.expectedResult, r.proxyResult);
    // Stops here on a failed transfer, since the body and the request lines would then only add
    // misleading failures.
    ASSERT_EQ(CURLE_OK, r.res) << curl_easy_strerror(r.res);
    EXPECT_EQ("hello", r.rawBody);

    const bool secureTarget = c.target == Target::Https || c.target == Target::HttpsUpperCase;
    const HttpTestServer& server = secureTarget ? secure : plain;
    const std::string expectedLine =
        secureTarget ? "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.1"
                     : "GET " + (c.target == Target::HttpByName
                                     ? plain.UrlForHost("localhost", "/hello")
                                     : plain.Url("/hello")) +
                           " HTTP/1.1";
    const std::vector<std::string> none;
    const std::vector<std::string> one{expectedLine};
    // Both proxies are compared with a complete list, so a direct request must leave both empty
    // and a proxied one must appear exactly once, at the right proxy only.
    EXPECT_EQ(c.expectedVia == Via::HttpProxy ? one : none, httpProxy.RequestLines());
    EXPECT_EQ(c.expectedVia == Via::HttpsProxy ? one : none, httpsProxy.RequestLines());
    // The target server must be reached once whichever way was taken, so a proxy that answered by
    // itself or a repeated request would fail here.
    EXPECT_EQ(1u, server.Requests().size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyTest,
    ::testing::Values(
        ProxyCase{"off_http", false, false, {}, Target::Http, true, Via::Direct},
        ProxyCase{"off_https", false, false, {}, Target::Https, true, Via::Direct},
        ProxyCase{"on_http", true, false, {}, Target::Http, true, Via::HttpProxy},
        ProxyCase{"on_https_own_proxy", true, false, {}, Target::Https, true, Via::HttpsProxy},
        ProxyCase{"same_proxy_for_https", true, true, {}, Target::Https, true, Via::HttpProxy},
        ProxyCase{"upper_case_https_scheme", true, false, {}, Target::HttpsUpperCase, true,
                  Via::HttpProxy},
        ProxyCase{"upper_case_http_scheme", true, false, {}, Target::HttpUpperCase, true,
                  Via::HttpProxy},
        ProxyCase{"excluded_by_second_entry", true, false, {"localhost", "127.0.0"}, Target::Https,
                  true, Via::Direct},
        ProxyCase{"excluded_with_port", true, false, {"127.0.0.1:"}, Target::Http, true,
                  Via::Direct},
        ProxyCase{"entry_inside_host_does_not_exclude", true, false, {"0.0.1"}, Target::Https, true,
                  Via::HttpsProxy},
        ProxyCase{"exclusion_is_case_sensitive", true, false, {"LOCALHOST"}, Target::HttpByName,
                  true, Via::HttpProxy},
        ProxyCase{"empty_entry_excludes_nothing", true, false, {"intranet", ""}, Target::Https,
                  true, Via::HttpsProxy},
        ProxyCase{"address_without_slashes_sets_none", true, false, {}, Target::NoSlashes, false,
                  Via::Direct}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Testing
}  // namespace Tolvane
