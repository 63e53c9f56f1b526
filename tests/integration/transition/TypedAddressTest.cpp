// Addresses as users type them, sent to a real server on loopback: nothing is
// fetched from an address other than the one shown, and whatever is refused
// is refused before any request, with a text that says why.
#include "TransitionFixture.h"

#include "support/TraceCollector.h"
#include "transport/Messages.h"

#include <string>
#include <vector>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

class TypedAddress : public TransitionTest {
protected:
    TypedAddress()
    {
        site.routes().Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>plain</body></html>", "text/html");
        });
        site.Start();
    }

    /// Paths of the requests the site received.
    std::vector<std::string> Fetched() const
    {
        std::vector<std::string> paths;
        for (const RecordedRequest& r : site.Requests()) paths.push_back(r.path);
        return paths;
    }

    HttpTestServer site;
};

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

}  // namespace

TEST_F(TypedAddress, EachFormIsFetchedAsShownOrRefusedBeforeAnyRequest)
{
    const std::string host = "127.0.0.1:" + std::to_string(site.port());
    const std::string longPath = "/plain?" + std::string(2000, 'x');
    struct Case {
        const char* name;
        wxString typed;
        std::vector<std::string> fetched;  // paths the site received
        std::string browser;               // what the browser was given; empty: none
        std::string shown;                 // a piece of the one box shown; empty: none
    };
    const Case cases[] = {
        {"with its scheme", W("http://" + host + "/plain"), {"/plain"}, "http://" + host + "/plain", ""},
        {"no scheme: fetched and opened as http", W(host + "/plain"), {"/plain"}, "http://" + host + "/plain", ""},
        {"a letter outside CP932 in the path, sent as UTF-8", W("http://" + host + "/p\u0627"),
         {"/p\u0627"}, "http://" + host + "/p\u0627", ""},
        // The letter would have become "?" and ended the host there.
        {"a letter outside CP932 after the host", W("http://" + host + "\u0627.trusted.example/login"), {}, "",
         "アドレスの形式が正しくないため開けません。"},
        {"a right-to-left override", W("http://" + host + "/p\u202Ex"), {}, "",
         "空白、制御文字または目に見えない書式文字"},
        {"an isolate", W("http://" + host + "/\u2067plain"), {}, "", "目に見えない書式文字"},
        {"a blank", W("http://" + host + "/pl ain"), {}, "", "目に見えない書式文字"},
        {"user and password", W("http://user:pw@" + host + "/plain"), {}, "", "ユーザー名またはパスワード"},
        {"user and password without a scheme", W("user:pw@" + host + "/plain"), {}, "",
         "ユーザー名またはパスワード"},
        {"as long as the box takes", W("http://" + host + longPath.substr(0, 2000 - 7 - host.size())),
         {"/plain"}, "http://" + host + longPath.substr(0, 2000 - 7 - host.size()), ""},
        {"longer than the box takes", W("http://" + host + longPath), {}, "", "アドレスが長すぎるため開けません。\n開けるのは 2000 文字までのアドレスです。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seams.messages.clear();
        seams.browserStarts.clear();
        const size_t before = site.Requests().size();

        const TransitionOutcome o = Run(c.typed.utf8_string());
        // The main window shows what the transition hands back.
        if (!o.message.empty()) ShowTolvaneMessage(o.message);

        std::vector<std::string> fetched = Fetched();
        fetched.erase(fetched.begin(), fetched.begin() + static_cast<long>(before));
        EXPECT_EQ(fetched, c.fetched);
        const std::vector<std::string> browser = BrowserAddresses();
        EXPECT_EQ(browser, c.browser.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.browser});
        const std::vector<std::string> shown = Messages();
        if (c.shown.empty()) {
            EXPECT_TRUE(shown.empty()) << shown.front();
            EXPECT_EQ(o.result, TransitionOpenedInBrowser);
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NE(shown[0].find(c.shown), std::string::npos) << shown[0];
            EXPECT_EQ(o.result, TransitionFailed);
        }
    }
}

TEST_F(TypedAddress, UserInformationNeverStandsInTheTrace)
{
    TraceCollector trace;
    const std::string host = "127.0.0.1:" + std::to_string(site.port());
    Run("http://taro:Secret9@" + host + "/plain");
    Run("taro:Secret9@" + host + "/plain");
    bool sawTheTransition = false;
    for (const Platform::TraceRecord& r : trace.Finish()) {
        const std::string message = r.message.utf8_string();
        EXPECT_EQ(message.find("Secret9"), std::string::npos) << message;
        EXPECT_EQ(message.find("taro"), std::string::npos) << message;
        if (message.find("url = http://***@" + host + "/plain") != std::string::npos) sawTheTransition = true;
    }
    EXPECT_TRUE(sawTheTransition);
    EXPECT_TRUE(site.Requests().empty());
}

// A host name in Japanese reaches the network in its ASCII form: the proxy is
// asked for exactly that host.
TEST_F(TypedAddress, AnInternationalisedHostIsAskedForInItsAsciiForm)
{
    TestProxy proxy;
    TvProgSettings& s = GetTvProgSettings(0);
    s.useProxySettings = true;
    s.httpProxyAddress = W(proxy.Address());
    s.httpProxyPort = W(proxy.Port());

    Run("http://例え.jp/page?q=値");

    const std::vector<std::string> lines = proxy.RequestLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "GET http://xn--r8jz45g.jp/page?q=%E5%80%A4 HTTP/1.1");
}
