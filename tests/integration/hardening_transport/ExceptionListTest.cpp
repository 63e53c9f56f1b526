// The proxy exception list as typed into the settings: an empty entry (a
// trailing ";", a doubled ";") excludes nothing, and the file keeps the text.
#include "base/Settings.h"
#include "support/HttpFixtures.h"
#include "transport/CurlHolder.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

wxString U(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

// The settings file's lines for proxies on, both proxies and the exception text.
std::string SettingsText(const TestProxy& http, const TestProxy& https, const std::string& exclude)
{
    // Two separate proxies with UseSameProxyAddress=false let the test tell which setting was
    // used: a request shows up only at the proxy that was chosen for it.
    return "UseProxySettings=true\r\nHttpProxyAddress=" + http.Address() + "\r\nHttpProxyPort=" + http.Port() +
           "\r\nHttpsProxyAddress=" + https.Address() + "\r\nHttpsProxyPort=" + https.Port() +
           "\r\nUseSameProxyAddress=false\r\nExcludeAddress=" + exclude + "\r\n";
}

std::string ExcludeLine(const std::string& fileText)
{
    // A missing line gives an empty string, while an empty list gives "ExcludeAddress=", so the
    // last check of the test can tell the two apart.
    const size_t at = fileText.find("ExcludeAddress=");
    if (at == std::string::npos) return std::string();
    // If no line end follows, find returns npos; npos minus at is still larger than what is left,
    // so substr takes everything to the end of the text.
    return fileText.substr(at, fileText.find("\r\n", at) - at);
}

}  // namespace

TEST(ExceptionList, EmptyEntriesExcludeNothing)
{
    ScopedNoEnvironmentProxy noEnvironmentProxy;
    ScopedTrustTestCa trust;
    // GetTvProgSettings(0) hands out a reference to a shared record that each case overwrites, so
    // a copy is kept here and put back at the end.
    const TvProgSettings saved = GetTvProgSettings(0);
    HttpTestServer plain;
    HttpTestServer secure{GetTestPki().serverCert, GetTestPki().serverKey};
    for (HttpTestServer* s : {&plain, &secure}) {
        s->routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        s->Start();
    }

    struct Case {
        const char* typed;
        bool secureTarget;
        bool direct;  // false: through the proxy for the target's scheme
    };
    const Case cases[] = {
        {"intra;", false, false},
        {"intra;", true, false},
        {";", true, false},
        {"intra;;extra", false, false},
        {";127.0.0.1", false, true},
        {"intra;127.0.0.1:;", true, true},
        {"", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.secureTarget ? " https" : " http"));
        // Fresh proxies for each case let the counts below start at zero.
        TestProxy httpProxy, httpsProxy;
        const std::string text = SettingsText(httpProxy, httpsProxy, c.typed);
        TvProgSettings& s = GetTvProgSettings(0);
        // The record is reset before parsing so that no exception entry or address of the previous
        // case remains in it.
        s = TvProgSettings();
        ParseTvProgSettings(text, s);

        const HttpTestServer& server = c.secureTarget ? secure : plain;
        CurlHolder session;
        ASSERT_NE(session.curl, nullptr);
        std::ostringstream body;
        const wxString url = U(server.Url("/hello"));
        SetCurlUrl(session.curl, url);
        curl_easy_setopt(session.curl, CURLOPT_WRITEFUNCTION, callbackWrite2);
        curl_easy_setopt(session.curl, CURLOPT_WRITEDATA, static_cast<std::ostream*>(&body));
        // True is expected for the direct cases as well: the result does not tell whether a proxy
        // was chosen, only the proxies' request lines do.
        EXPECT_TRUE(SetProxySettings(session.curl, url));
        ASSERT_EQ(MyCurlEasyPerformForRetry(session.curl), CURLE_OK);
        EXPECT_EQ(body.str(), "hello");

        const TestProxy& used = c.secureTarget ? httpsProxy : httpProxy;
        const TestProxy& unused = c.secureTarget ? httpProxy : httpsProxy;
        // An https target also leaves one line, the request for the tunnel. A direct case needs
        // both checks, since the request could have gone through the other proxy.
        EXPECT_EQ(used.RequestLines().size(), c.direct ? 0u : 1u);
        EXPECT_TRUE(unused.RequestLines().empty());
        // The file keeps the list as the user typed it.
        EXPECT_EQ(ExcludeLine(FormatTvProgSettings(s)), std::string("ExcludeAddress=") + c.typed);
    }
    GetTvProgSettings(0) = saved;
}
