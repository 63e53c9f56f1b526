// Transitions against a test server that serves exactly the pages a case needs:
// redirects, hand-overs with their exact requests, incomplete service pages.
#include "TransitionFixture.h"

#include <map>
#include <mutex>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Runs single transitions against an in-process HTTP server whose answers each test sets per path,
// then checks the outcome, the recorded requests, the message boxes and the browser starts. The
// builders make service pages as text, PageServer serves them and logs what it is asked, and the
// fixture joins one such server to the shared transition fixture. A test sets its pages first,
// then calls Run, then reads the log; where a hand-over was made, it is the last entry. A POST
// under /tolvane/ gets this logon page unless another page is set for its path.
const char kLogonPage[] =
    "{\"proc\":\"TlvnWLogonProc\",\"locale.locale\":\"ja_JP\",\"type\":\"logon\",\"exe_ver\":\"1.0.0\","
    "\"messageid\":\"\",\"message\":\"\",\"reqkey\":\"K1\"}";

// The argument is a form's opening tag, since the closing tag is appended here. The title and the
// trailing comment are the same in each page built, so the cases differ only in the form.
std::string GatewayPage(const std::string& forms)
{
    return "<html><head><title>Tolvane -Gateway-</title>"
           "<script>function go(){document.tolvane.submit();}</script></head><body onload=\"go()\">" +
           forms + "</form><!-- tolvane --></body></html>";
}

std::string GatewayWithAction(const std::string& action)
{
    return GatewayPage("<form id=\"tolvane\" name=\"tolvane\" action=\"" + action + "\" method=\"post\">");
}

// The caller's anchors come before the login link, so whatever is passed in holds the first anchor
// of the page. The refresh address and the last link both lead to toid=login, which lets a test
// tell them from the first anchor.
std::string ManagerPage(const std::string& anchors)
{
    return "<html><head><title>[Tolvane]</title>"
           "<meta http-equiv=\"refresh\" content=\"0; URL=/tolvane/svh?toid=login\"></head><body>" + anchors +
           "<a href=\"/tolvane/svh?toid=login\">login</a></body></html>";
}

// The values are pasted in unescaped, so any percent escapes in the recorded request come from the
// client.
std::string SamlPage(const std::string& action, const std::string& relay, const std::string& request)
{
    return "<html><body onload=\"document.forms[0].submit()\">\n<form method=\"post\" action=\"" + action +
           "\">\n<input type=\"hidden\" name=\"RelayState\" value=\"" + relay +
           "\"/>\n<input type=\"hidden\" name=\"SAMLRequest\" value=\"" + request + "\"/>\n</form></body></html>";
}

/// A server whose pages are set per path; every other GET is 404, every POST
/// to /tolvane/... answers the logon page unless a page is set for it. Requests
/// are recorded before they are answered, so the client has seen nothing that
/// the record does not hold yet.
class PageServer {
public:
    PageServer()
    {
        auto serve = [this](const httplib::Request& req, httplib::Response& res) {
            // The lock is held from recording to the finished answer, so a test changing pages or
            // reading the log on its own thread cannot meet a half-done request.
            std::lock_guard<std::mutex> lock(mutex_);
            RecordedRequest r;
            r.method = req.method;
            r.path = req.path;
            r.body = req.body;
            for (const auto& h : req.headers) r.headers.emplace(h.first, h.second);
            requests_.push_back(std::move(r));
            // The path carries no query string, so a request for /site/gw?a=1 finds the page set
            // for /site/gw.
            const auto it = pages_.find(req.path);
            if (it != pages_.end()) {
                res.status = it->second.status;
                if (!it->second.location.empty()) res.set_header("Location", it->second.location);
                res.set_content(it->second.body, it->second.type);
            } else if (req.method == "POST" && req.path.rfind("/tolvane/", 0) == 0) {
                res.set_content(kLogonPage, "application/json");
            } else {
                res.status = 404;
            }
        };
        server_.routes().Get(".*", serve);
        server_.routes().Post(".*", serve);
        server_.Start();
    }
    void Set(const std::string& path, const std::string& body, const std::string& type = "text/html",
             int status = 200)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pages_[path] = {body, type, status, std::string()};
    }
    // The location is sent exactly as given. A relative value such as "next" therefore reaches the
    // client unresolved, and resolving it is the client's task.
    void Redirect(const std::string& path, const std::string& location)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pages_[path] = {std::string(), "text/html", 302, location};
    }
    std::string Url(const std::string& path) const { return server_.Url(path); }
    // Returns a copy made under the lock, so the counts and entries a test holds do not change
    // when further requests arrive.
    std::vector<RecordedRequest> Requests() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    struct Page {
        std::string body;
        std::string type;
        int status;
        std::string location;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Page> pages_;
    std::vector<RecordedRequest> requests_;
    // Declared last, so it is destroyed first, while the pages, the log and the mutex its handler
    // uses still exist.
    HttpTestServer server_;
};

// GoogleTest builds a new fixture for each test, so the request log starts empty and no pages
// carry over from another test.
class PageServerTransition : public TransitionTest {
protected:
    PageServer server;
};

}  // namespace

TEST_F(PageServerTransition, GatewayPostsTheReferrerToTheFormAction)
{
    struct Case {
        const char* name;
        std::string page;
        std::string requested;
        std::string postPath;
        std::string body;
        std::string redirectedUrl;
    };
    server.Set("/site/gw", GatewayWithAction("/tolvane/gateway"));
    // Serves the case whose address has no path: that request arrives as "/".
    server.Set("/", GatewayWithAction("/tolvane/gateway"));
    server.Set("/site/abs", GatewayWithAction(server.Url("/tolvane/other")));
    const std::string hostOnly = server.Url("");  // scheme and host without a slash
    const Case cases[] = {
        {"path action from an address with a path", "", server.Url("/site/gw"), "/tolvane/gateway",
         "toid=gateway&ref=" + server.Url("/site/gw"), server.Url("/site/gw")},
        {"address without a path gets a slash in the referrer", "", hostOnly, "/tolvane/gateway",
         "toid=gateway&ref=" + hostOnly + "/", hostOnly},
        {"absolute action becomes the redirected address", "", server.Url("/site/abs"), "/tolvane/other",
         "toid=gateway&ref=" + server.Url("/site/abs"), server.Url("/tolvane/other")},
    };
    for (const auto& c : cases) {
        // The log grows over all cases, so each one is measured from its own start: one GET for
        // the page plus one POST for the hand-over makes before + 2.
        const size_t before = server.Requests().size();
        const TransitionOutcome o = Run(c.requested);
        EXPECT_EQ(o.result, TransitionOpenDialog) << c.name;
        EXPECT_EQ(o.pageKind, PageKindLogin) << c.name;
        EXPECT_EQ(o.redirectedUrl.utf8_string(), c.redirectedUrl) << c.name;
        EXPECT_EQ(o.JsonText("reqkey"), "K1") << c.name;
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), before + 2) << c.name;
        const RecordedRequest& post = requests.back();
        EXPECT_EQ(post.method, "POST") << c.name;
        EXPECT_EQ(post.path, c.postPath) << c.name;
        // The comparison is exact and expects the ":" and "/" of the referrer unescaped. The SAML
        // hand-over differs: there a "/" must arrive as %2f.
        EXPECT_EQ(post.body, c.body) << c.name;
        EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded") << c.name;
        EXPECT_EQ(post.Header("User-Agent"), "TolvaneStandaloneClient 1.4.2") << c.name;
    }
    EXPECT_TRUE(Messages().empty());
}

// The referrer goes in a form body: an address with its own query must reach
// the service whole, not cut at its "&" or with "+" read as a space.
TEST_F(PageServerTransition, GatewayReferrerWithAQueryArrivesWhole)
{
    server.Set("/site/gw", GatewayWithAction("/tolvane/gateway"));
    const std::string url = server.Url("/site/gw?a=1&b=x+y%20z");
    // Stops the test here on any other result, because the last recorded request might then be the
    // page's GET and not the POST examined below.
    ASSERT_EQ(Run(url).result, TransitionOpenDialog);
    const RecordedRequest post = server.Requests().back();
    httplib::Params form;
    // Decodes the body as a receiving server would. An unescaped "&b=" would turn up as a third
    // field, an unescaped "+" would become a space, and an unescaped "%20" would lose its percent
    // form; each of these fails one of the checks below.
    httplib::detail::parse_query_text(post.body, form);
    ASSERT_EQ(form.count("ref"), 1u);
    EXPECT_EQ(form.find("ref")->second, url);
    EXPECT_EQ(form.find("toid")->second, "gateway");
    EXPECT_EQ(form.size(), 2u);
}

TEST_F(PageServerTransition, ManagerSiteFollowsTheFirstAnchor)
{
    // Only this anchor leads to /tolvane/first, so the path of the last request shows that neither
    // the refresh address nor the login link was followed.
    server.Set("/site/mgr", ManagerPage("<a class=\"help\" href=\"/tolvane/first\">help</a>"));
    // The page has to be set because the default logon answer covers POST only; a GET without a
    // page would end in 404.
    server.Set("/tolvane/first", kLogonPage, "application/json");
    const TransitionOutcome o = Run(server.Url("/site/mgr"));
    EXPECT_EQ(o.result, TransitionOpenDialog);
    EXPECT_EQ(o.pageKind, PageKindLogin);
    EXPECT_EQ(o.redirectedUrl.utf8_string(), server.Url("/site/mgr"));
    const RecordedRequest get = server.Requests().back();
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.path, "/tolvane/first");
    EXPECT_TRUE(get.body.empty());
}

TEST_F(PageServerTransition, SamlRelayPostsBothValuesToTheAction)
{
    // The values hold characters that a form body must escape: "st/1" is expected as st%2f1, and
    // "+" and "==" as %2b and %3d%3d. The check is on the exact text, so the hex digits must be
    // lower case.
    server.Set("/site/saml", SamlPage(server.Url("/tolvane/saml"), "st/1", "PHNhbWw+Cg=="));
    const TransitionOutcome o = Run(server.Url("/site/saml"));
    EXPECT_EQ(o.result, TransitionOpenDialog);
    EXPECT_EQ(o.pageKind, PageKindLogin);
    EXPECT_EQ(o.redirectedUrl.utf8_string(), server.Url("/tolvane/saml"));
    const RecordedRequest post = server.Requests().back();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, "/tolvane/saml");
    EXPECT_EQ(post.body, "RelayState=st%2f1&SAMLRequest=PHNhbWw%2bCg%3d%3d");
}

TEST_F(PageServerTransition, IncompleteServicePagesStopWithoutAHandOver)
{
    struct Case {
        const char* name;
        std::string page;
        int result;
    };
    // Each page looks like a service page but lacks something the hand-over needs. In the first,
    // an action stands only in a commented-out copy of the form and must not be used. In the
    // manager case without href, the first anchor has none, and the login link after it must not
    // take its place. The gateway and manager cases end with nothing done, the SAML cases with a
    // failure.
    const Case cases[] = {
        {"tagged gateway form without action",
         GatewayPage("<form id=\"tolvane\" method=\"post\"></form>"
                     "<!-- <form id=\"tolvane\" name=\"tolvane\" action=\"/x\"> -->"),
         TransitionNothingDone},
        {"gateway action never closed", GatewayPage("<!-- <form id=\"tolvane\" name=\"tolvane\" action=\" -->"),
         TransitionNothingDone},
        {"manager page without an anchor tag",
         "<title>[Tolvane]</title><meta content=\"0; URL=/svh?toid=login\"><A href=\"/svh?toid=login\">",
         TransitionNothingDone},
        {"manager anchor without href", ManagerPage("<a name=\"top\">top</a>"), TransitionNothingDone},
        {"SAML value with a space", SamlPage("http://127.0.0.1:1/saml", "a b", "q"), TransitionFailed},
        {"SAML page without a form",
         "<input name=\"RelayState\" value=\"r\"><input name=\"SAMLRequest\" value=\"q\">", TransitionFailed},
    };
    for (const auto& c : cases) {
        server.Set("/site/x", c.page);
        const size_t before = server.Requests().size();
        const TransitionOutcome o = Run(server.Url("/site/x"));
        EXPECT_EQ(o.result, c.result) << c.name;
        EXPECT_EQ(o.pageKind, PageKindNone) << c.name;
        EXPECT_EQ(server.Requests().size(), before + 1) << c.name;  // the page only
    }
    // This also covers the SAML case, whose action points at port 1 and not at this server's log:
    // a connection failure there would be shown in a box.
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(seams.browserStarts.empty());
}

TEST_F(PageServerTransition, HandOverNotAnsweredByTheLogonPage)
{
    struct Case {
        const char* name;
        std::string answer;
        int status;
        std::vector<std::string> messages;
    };
    // What is accepted as a first page is not accepted here. A registration page opens its dialog
    // when fetched directly, but as the answer to a hand-over it fails without a box. The 403 case
    // sends the complete logon page as its body, so the status has to win over the content.
    const Case cases[] = {
        {"an ordinary page", "<html>welcome</html>", 200, {}},
        {"a registration page", "{\"proc\":\"TlvnMConfProc\",\"locale.locale\":\"ja\"}", 200, {}},
        {"an error status", kLogonPage, 403, {"HTTPステータスコード 403 - 要求はサーバで解読されましたが、その処理は拒否されました"}},
    };
    server.Set("/site/gw", GatewayWithAction("/tolvane/gateway"));
    for (const auto& c : cases) {
        server.Set("/tolvane/gateway", c.answer, "text/html", c.status);
        seams.messages.clear();
        const TransitionOutcome o = Run(server.Url("/site/gw"));
        EXPECT_EQ(o.result, TransitionFailed) << c.name;
        EXPECT_EQ(o.pageKind, PageKindNone) << c.name;
        EXPECT_EQ(Messages(), c.messages) << c.name;
    }
    // An ordinary page opens the browser when it is the first page, but not when it answers a
    // hand-over.
    EXPECT_TRUE(seams.browserStarts.empty());
}

TEST_F(PageServerTransition, ServicePagesAndTheirJson)
{
    struct Case {
        const char* name;
        std::string page;
        int result;
        int pageKind;
        const char* messageId;
        // Null means that the text is the JSON parser's own and is only required not to be empty.
        const char* message;
    };
    // The account case needs the type found despite capitals and a space before the colon, and
    // then gives the account setting with no page kind. The service message arrives
    // percent-encoded: its twelve UTF-8 bytes must come back as the four characters expected. The
    // last page holds both logon markers but no JSON, so it counts as a login page and still
    // fails.
    const Case cases[] = {
        {"reissue page without locale", "{\"proc\":\"TlvnWReissuePwdProc\",\"exe_ver\":\"1.0.0\"}",
         TransitionOpenDialog, PageKindReissuePassword2, "", ""},
        {"registration page", "{\"proc\":\"TlvnMConfProc\",\"locale.locale\":\"ja\",\"exe_ver\":\"1.0.1\"}",
         TransitionOpenDialog, PageKindTerminalRegistration, "", ""},
        {"account type in capitals and spaces",
         "{\"proc\":\"TlvnWLogonProc\",\"locale.locale\":\"ja\",\"TYPE\" : \"ACCOUNT\",\"exe_ver\":\"1.0.0\"}",
         TransitionOpenAccountSetting, PageKindNone, "", ""},
        {"logon page with a service message",
         "{\"proc\":\"TlvnWLogonProc\",\"locale.locale\":\"ja\",\"messageid\":\"E0001\","
         "\"message\":\"%E7%84%A1%E5%8A%B9%E3%81%A7%E3%81%99\"}",
         TransitionFailed, PageKindLogin, "E0001", "無効です"},
        {"logon page that is no JSON", "TlvnWLogonProc locale.locale <html>", TransitionFailed, PageKindLogin, "",
         nullptr},
    };
    for (const auto& c : cases) {
        server.Set("/site/p", c.page, "application/json");
        const TransitionOutcome o = Run(server.Url("/site/p"));
        EXPECT_EQ(o.result, c.result) << c.name;
        EXPECT_EQ(o.pageKind, c.pageKind) << c.name;
        EXPECT_EQ(o.messageId.utf8_string(), c.messageId) << c.name;
        if (c.message) {
            EXPECT_EQ(o.message.utf8_string(), c.message) << c.name;
        } else {
            EXPECT_FALSE(o.message.empty()) << c.name;  // the parser's own text
        }
        if (c.result != TransitionFailed) {
            EXPECT_TRUE(o.json.is<picojson::object>()) << c.name;
        }
    }
    // The two failing cases hand their text back through the out-values, so the transition itself
    // shows no box.
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(seams.browserStarts.empty());
}

TEST_F(PageServerTransition, PageThatIsNoObjectShowsTheCatchBox)
{
    // The array contains both logon markers, so the text alone passes for a logon page, yet its
    // top level is not a JSON object.
    server.Set("/site/p", "[\"TlvnWLogonProc\",\"locale.locale\"]", "application/json");
    const TransitionOutcome o = Run(server.Url("/site/p"));
    EXPECT_EQ(o.result, TransitionNothingDone);
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_EQ(seams.messages[0].text, wxString(wxT("catch(...)")));
    EXPECT_EQ(seams.messages[0].title, wxString(wxT("Message")));
    // Only these two flags are compared, so further style bits such as an icon do not matter.
    EXPECT_EQ(seams.messages[0].style & (wxOK | wxCENTRE), wxOK | wxCENTRE);
}

TEST_F(PageServerTransition, PagesThatDecodeToNothingOpenTheBrowser)
{
    // The byte 0x82 cannot begin a UTF-8 character, so the second body is invalid although a full
    // logon page precedes it. It must be treated like the empty body and not as a logon page.
    const std::pair<const char*, std::string> cases[] = {
        {"empty body", ""},
        {"logon markers in a body that is not UTF-8", std::string(kLogonPage) + "\x82\xa0"},
    };
    for (const auto& [name, body] : cases) {
        server.Set("/site/p", body, "text/html");
        seams.browserStarts.clear();
        const TransitionOutcome o = Run(server.Url("/site/p"));
        EXPECT_EQ(o.result, TransitionOpenedInBrowser) << name;
        EXPECT_EQ(BrowserAddresses(), std::vector<std::string>{server.Url("/site/p")}) << name;
    }
}

TEST_F(PageServerTransition, RedirectSetsTheRedirectedAddress)
{
    server.Set("/dir/next", "<html>plain</html>");
    server.Set("/a/b/page", "<html>plain</html>");
    server.Set("/login", kLogonPage, "application/json");
    server.Redirect("/r/absolute", server.Url("/login?x=1"));
    server.Redirect("/r/path", "/login");
    server.Redirect("/dir/relative", "next");
    server.Redirect("/start", "/a/x/y");
    // Must be resolved against the second hop: "../b/page" from /a/x/y gives /a/b/page. Resolved
    // against /start it would give /b/page, which has no page and would answer 404.
    server.Redirect("/a/x/y", "../b/page");
    struct Case {
        const char* name;
        std::string path;
        std::string redirectedUrl;
        int result;
    };
    const Case cases[] = {
        {"absolute Location as it stands", "/r/absolute", server.Url("/login?x=1"), TransitionOpenDialog},
        {"path Location on the requested server", "/r/path", server.Url("/login"), TransitionOpenDialog},
        {"relative Location in the requested folder", "/dir/relative", server.Url("/dir/next"),
         TransitionOpenedInBrowser},
        {"relative Location of the second hop", "/start", server.Url("/a/b/page"), TransitionOpenedInBrowser},
    };
    for (const auto& c : cases) {
        // The recorder keeps its entries for the whole test, so without this the second browser
        // case would find two addresses where one is expected.
        seams.browserStarts.clear();
        const TransitionOutcome o = Run(server.Url(c.path));
        EXPECT_EQ(o.result, c.result) << c.name;
        EXPECT_EQ(o.redirectedUrl.utf8_string(), c.redirectedUrl) << c.name;
        // The browser gets the address the user asked for; it follows the redirect itself.
        if (c.result == TransitionOpenedInBrowser) {
            EXPECT_EQ(BrowserAddresses(), std::vector<std::string>{server.Url(c.path)}) << c.name;
        }
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PageServerTransition, EachTransitionFetchesThePageAgain)
{
    server.Set("/site/plain", "<html>plain</html>");
    Run(server.Url("/site/plain"));
    Run(server.Url("/site/plain"));
    // Two runs with the same address must cost two requests; a page remembered from the first run
    // would leave one.
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(seams.browserStarts.size(), 2u);
}
