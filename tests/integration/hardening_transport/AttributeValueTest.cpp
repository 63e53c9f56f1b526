// Values taken from attributes are used as a browser uses them: character
// references decoded, everything else byte for byte.
#include "../transition/TransitionFixture.h"
#include "exchanges/TagHelpers.h"
#include "exchanges/TransitionHandOver.h"

#include <map>
#include <mutex>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

wxString U(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

const char kLogonPage[] =
    "{\"proc\":\"TlvnWLogonProc\",\"locale.locale\":\"ja_JP\",\"type\":\"logon\",\"exe_ver\":\"1.0.0\","
    "\"messageid\":\"\",\"message\":\"\",\"reqkey\":\"K1\"}";

/// Serves set pages by path; every POST and every path below /tolvane/ answers
/// the logon page. Records method, request target and body.
class HandOverServer {
public:
    HandOverServer()
    {
        auto serve = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            // The request target as sent, before any decoding.
            seen_.push_back(req.method + " " + req.target + (req.body.empty() ? "" : " " + req.body));
            const auto it = pages_.find(req.path);
            if (it != pages_.end() && req.method == "GET")
                res.set_content(it->second, "text/html");
            else
                res.set_content(kLogonPage, "application/json");
        };
        server_.routes().Get(".*", serve);
        server_.routes().Post(".*", serve);
        server_.Start();
    }
    void Set(const std::string& path, const std::string& page)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pages_[path] = page;
    }
    std::string Url(const std::string& path) const { return server_.Url(path); }
    std::vector<std::string> Seen()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> pages_;
    std::vector<std::string> seen_;
    HttpTestServer server_;
};

std::string GatewayPage(const std::string& action)
{
    return "<html><head><title>Tolvane -Gateway-</title><script>document.tolvane.submit();</script></head>"
           "<body><form id=\"tolvane\" name=\"tolvane\" action=\"" + action +
           "\" method=\"post\"></form><!-- tolvane --></body></html>";
}

std::string ManagerPage(const std::string& href)
{
    return "<html><head><title>[Tolvane]</title>"
           "<meta http-equiv=\"refresh\" content=\"0; URL=/tolvane/svh?toid=login\"></head><body>"
           "<a href=\"" + href + "\">login</a> <a href=\"/tolvane/svh?toid=login\">x</a></body></html>";
}

std::string SamlPage(const std::string& action, const std::string& relay, const std::string& request)
{
    return "<html><body>\n<form method=\"post\" action=\"" + action +
           "\">\n<input type=\"hidden\" name=\"RelayState\" value=\"" + relay +
           "\"/>\n<input type=\"hidden\" name=\"SAMLRequest\" value=\"" + request + "\"/>\n</form></body></html>";
}

}  // namespace

TEST(AttributeValue, CharacterReferencesAreDecoded)
{
    struct Case {
        const char* written;
        const char* value;
    };
    const Case cases[] = {
        {"a&amp;b", "a&b"},
        {"&quot;q&quot; &apos;s&apos; &lt;t&gt;", "\"q\" 's' <t>"},
        {"PHNhbWw&#43;Cg&#61;&#61;", "PHNhbWw+Cg=="},
        {"https:&#x2F;&#X2f;h&#x2F;p", "https://h/p"},
        {"a&sol;b&equals;c&plus;d&colon;e", "a/b=c+d:e"},
        {"&#12354;&#x1F600;", "\xE3\x81\x82\xF0\x9F\x98\x80"},
        {"&#38;amp;", "&amp;"},                  // decoded once, as a browser does
        {"&#47x", "/x"},                         // a numeric reference without its ";"
        {"&#0;&#xD800;&#x110000;&#99999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"x&unknown;y &amp z & &#; &#x; &", "x&unknown;y &amp z & &#; &#x; &"},
        {"no references %2F+=?", "no references %2F+=?"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(DecodeHtmlCharacterReferences(U(c.written)).utf8_string(), std::string(c.value));
    }
}

TEST(AttributeValue, SamlFormValuesAreDecoded)
{
    struct Case {
        std::string action, relay, request;
        const char *expectedAction, *expectedRelay, *expectedRequest;
    };
    const Case cases[] = {
        {"https://idp.example/sso?a=1&amp;b=2", "ss&#x3A;mem&#x3A;1&amp;x", "PHNhbWw&#43;Cg&#x3D;&#x3D;",
         "https://idp.example/sso?a=1&b=2", "ss:mem:1&x", "PHNhbWw+Cg=="},
        {"https://idp.example/sso", "plain%2Fvalue", "PHNhbWw+Cg==", "https://idp.example/sso", "plain%2Fvalue",
         "PHNhbWw+Cg=="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relay);
        SamlRelayForm form;
        ASSERT_TRUE(ParseSamlRelayForm(SamlPage(c.action, c.relay, c.request), form));
        EXPECT_EQ(form.action.utf8_string(), c.expectedAction);
        EXPECT_EQ(form.relayState.utf8_string(), c.expectedRelay);
        EXPECT_EQ(form.samlRequest.utf8_string(), c.expectedRequest);
    }
}

TEST_F(TransitionTest, HandOverSendsTheDecodedValues)
{
    HandOverServer server;
    struct Case {
        const char* name;
        std::string page;
        std::string expectedRequest;  // as the server saw it
    };
    server.Set("/saml", SamlPage(server.Url("/tolvane/saml?a=1&amp;b=2"), "r&amp;s&#x2F;t", "PD94&#43;bWw&#61;"));
    server.Set("/gw", GatewayPage("/tolvane/gateway?from=gw&amp;step=2"));
    server.Set("/mgr", ManagerPage("/tolvane/svh?toid=login&amp;lang=ja"));
    server.Set("/gw-plain", GatewayPage("/tolvane/gateway?from=gw%26plain"));
    const Case cases[] = {
        {"SAML relay form", "/saml",
         "POST /tolvane/saml?a=1&b=2 RelayState=r%26s%2ft&SAMLRequest=PD94%2bbWw%3d"},
        {"gateway action", "/gw", "POST /tolvane/gateway?from=gw&step=2 toid=gateway&ref=" + server.Url("/gw")},
        {"manager link", "/mgr", "GET /tolvane/svh?toid=login&lang=ja"},
        {"value without references stays as written", "/gw-plain",
         "POST /tolvane/gateway?from=gw%26plain toid=gateway&ref=" + server.Url("/gw-plain")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = server.Seen().size();
        const TransitionOutcome o = Run(server.Url(c.page));
        EXPECT_EQ(o.result, TransitionOpenDialog);
        const std::vector<std::string> seen = server.Seen();
        ASSERT_EQ(seen.size(), before + 2);
        EXPECT_EQ(seen[before + 1], c.expectedRequest);
    }
}
