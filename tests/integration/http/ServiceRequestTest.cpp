// Form posts to a real service stand-in on loopback: what is sent, how replies
// are decoded, and how failures end.
#include "HttpTestUtil.h"
#include "base/Settings.h"
#include "support/HttpFixtures.h"
#include "transport/ServiceRequest.h"

#include <wx/defs.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace Tolvane {
namespace Testing {
namespace {

// The result is read as UTF-8 whatever the locale, so expected texts given as byte escapes compare
// as characters. An embedded NUL ends the text, because only the C string is passed on.
wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

// Settings entry 0 is shared by the whole process, so the fixture copies it on entry and puts it
// back in TearDown. Tests may therefore change proxy fields freely.
class ServiceRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy has to be taken before the first change below, or TearDown would bring back the
        // altered proxy switch.
        saved = GetTvProgSettings(0);
        GetTvProgSettings(0).useProxySettings = false;
        auto& r = server.routes();
        // The body is pasted into the JSON unescaped, so a test body must hold no quotes or
        // backslashes if the reply is to stay valid JSON.
        r.Post("/sve", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("{\"r\":\"0\",\"got\":\"" + req.body + "\"}", "application/json");
        });
        // Holds both ways a form can hide a character: an escaped plus as %2b and a bare plus that
        // stands for a space.
        r.Post("/encoded", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("a%2bb+c%e3%81%82", "text/plain");
        });
        // The same character as the reply of /utf8, but as two CP932 bytes instead of three UTF-8
        // bytes.
        r.Post("/cp932", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("\x82\xa0", "text/plain");
        });
        r.Post("/utf8", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("\xe3\x81\x82", "text/plain");
        });
        // libcurl turns a POST into a GET after a 302 by default. The target is registered for GET
        // alone, so a repeated POST would find no route.
        r.Post("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/landing", 302);
        });
        r.Get("/landing", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("landed", "text/plain");
        });
        // The wanted status is taken from the path, so /status/404 answers 404. The body is there
        // to show that the text of a failed reply does not reach the caller.
        r.Post(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("refused", "text/plain");
        });
        server.Start();
    }
    void TearDown() override { GetTvProgSettings(0) = saved; }

    wxString Url(const std::string& path) const { return W(server.Url(path)); }

    // Members are built in this order and destroyed in reverse, so the server goes away while the
    // recorder and the proxy guard are still in place.
    ScopedNoEnvironmentProxy noProxy;
    SeamRecorder seams;
    TvProgSettings saved;
    HttpTestServer server;
};

// Only the value is encoded: "a b&c" becomes a%20b%26c, so its ampersand cannot be taken for a
// field separator. The echo shows that ReqSve sends the finished body without encoding it again.
TEST_F(ServiceRequestTest, PostsTheFormBodyAsUrlEncodedForm)
{
    const wxString body = wxT("toid=w.WSign&uid=") + UrlEncode(wxT("a b&c"));
    EXPECT_EQ(wxT("{\"r\":\"0\",\"got\":\"toid=w.WSign&uid=a%20b%26c\"}"), ReqSve(Url("/sve"), body, false));
    const auto requests = server.Requests();
    // ASSERT rather than EXPECT, since the lines below index the first request.
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("POST", requests[0].method);
    EXPECT_EQ("application/x-www-form-urlencoded", requests[0].Header("Content-Type"));
    EXPECT_EQ("TolvaneStandaloneClient 1.4.2", requests[0].Header("User-Agent"));
    EXPECT_EQ("ja", requests[0].Header("Accept-Language"));
    EXPECT_TRUE(seams.messages.empty());
}

// /sve has a route for POST only, so a request that fell back to GET for lack of a body would not
// get the echo.
TEST_F(ServiceRequestTest, EmptyBodyIsStillAPost)
{
    EXPECT_EQ(wxT("{\"r\":\"0\",\"got\":\"\"}"), ReqSve(Url("/sve"), wxString(), false));
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_EQ("POST", server.Requests()[0].method);
}

// One row drives both request functions. The two expected replies are written in UTF-8 and differ
// only where the reply bytes mean different things in the two encodings.
struct ReplyCase {
    const char* name;
    const char* path;
    bool decode;
    const char* reqSve;   // reply of ReqSve (reads CP932)
    const char* reqSve2;  // reply of ReqSve2 (reads UTF-8)
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of a dump of the struct's bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyTest : public ServiceRequestTest, public ::testing::WithParamInterface<ReplyCase> {};

// Presetting the reply to "old" shows that ReqSve2 replaces it. In the cp932_reply case the call
// still returns true although the text comes out empty: unreadable bytes do not make the request
// fail.
TEST_P(ReplyTest, RepliesAreReadInTheirEncodingAndDecodedOnRequest)
{
    const ReplyCase& c = GetParam();
    EXPECT_EQ(W(c.reqSve), ReqSve(Url(c.path), wxT("x=1"), c.decode));
    wxString reply = wxT("old");
    EXPECT_TRUE(ReqSve2(Url(c.path), wxT("x=1"), c.decode, reply));
    EXPECT_EQ(W(c.reqSve2), reply);
    EXPECT_TRUE(seams.messages.empty());
}

// In the decoded case a%2bb+c gives "a+b c": a bare plus must become a space before the escapes
// are undone, or the plus from %2b would turn into a space too. In utf8_reply, CP932 takes E3 81
// as one kanji and the leftover 82, a lead byte without its partner, yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyTest,
    ::testing::Values(
        ReplyCase{"percent_text_raw", "/encoded", false, "a%2bb+c%e3%81%82", "a%2bb+c%e3%81%82"},
        ReplyCase{"percent_text_decoded", "/encoded", true, "a+b c\xe3\x81\x82", "a+b c\xe3\x81\x82"},
        // The text sink reads CP932, the byte sink UTF-8; bytes of the other
        // encoding give nothing readable.
        ReplyCase{"cp932_reply", "/cp932", false, "\xe3\x81\x82", ""},
        ReplyCase{"utf8_reply", "/utf8", false, "\xe7\xb8\xba", "\xe3\x81\x82"},
        ReplyCase{"redirected_post_becomes_get", "/moved", false, "landed", "landed"}),
    [](const auto& info) { return std::string(info.param.name); });

// The path is a std::string, not a literal pointer, because one address is put together at run
// time with a port number.
struct FailureCase {
    const char* name;
    std::string path;  // on the test server, or a full address when it starts with "http"
    const char* shownText;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureTest : public ServiceRequestTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    wxString Address() const
    {
        const std::string& p = GetParam().path;
        // rfind with position 0 can match only at the start, so this is a prefix test. Server
        // paths begin with a slash and are never mistaken for full addresses.
        return p.rfind("http", 0) == 0 ? W(p) : Url(p);
    }
};

// ReqSve reports failure by an empty reply, ReqSve2 by false and by clearing the caller's text.
// Two calls with one box each make the two messages expected below.
TEST_P(FailureTest, FailureIsShownOnceAndGivesNoReply)
{
    EXPECT_EQ(wxString(), ReqSve(Address(), wxT("x=1"), true));
    wxString reply = wxT("old");
    EXPECT_FALSE(ReqSve2(Address(), wxT("x=1"), true, reply));
    EXPECT_EQ(wxString(), reply);

    ASSERT_EQ(2u, seams.messages.size());
    for (const RecordedMessage& m : seams.messages) {
        EXPECT_EQ(W(GetParam().shownText), m.text);
        EXPECT_EQ(W("メッセージ"), m.title);
    }
    EXPECT_TRUE(seams.endStatuses.empty());
}

// These values are built when the tests are registered, before any of them runs, so the port
// picked for nobody_listening has to stay closed until that case is reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTest,
    ::testing::Values(
        FailureCase{"not_found", "/status/404",
                    "接続先が見つかりません。URLが正しいことを確認してください。\n(HTTPステータスコード 404)"},
        FailureCase{"server_error", "/status/500", "HTTPステータスコード 500 - サーバの内部エラーです"},
        FailureCase{"service_unavailable", "/status/503",
                    "HTTPステータスコード 503 - サービスは一時的に過負荷になっています"},
        FailureCase{"nobody_listening", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/sve",
                    "CURLエラーコード 7\nホストへの接続に失敗しました。"}),
    [](const auto& info) { return std::string(info.param.name); });

// 309 comes without a Location header, so there is nothing to follow and the status itself reaches
// the request. The caller sees a failure only in the return value and the emptied reply.
TEST_F(ServiceRequestTest, UnknownStatusFailsWithoutAMessage)
{
    EXPECT_EQ(wxString(), ReqSve(Url("/status/309"), wxT("x=1"), false));
    wxString reply = wxT("old");
    EXPECT_FALSE(ReqSve2(Url("/status/599"), wxT("x=1"), false, reply));
    EXPECT_EQ(wxString(), reply);
    EXPECT_TRUE(seams.messages.empty());
}

// Anything thrown inside a request ends in the one catch-all box, and the
// request fails as a refused transfer does.
TEST_F(ServiceRequestTest, ExceptionInsideTheRequestShowsTheCatchAllBox)
{
    bool thrown = false;
    // The first box, the one for status 500, throws before it is recorded. The box shown by the
    // catch-all is the second call and is recorded normally.
    Seams::GetHooks().messageBox = [&](const wxString& text, const wxString& title, long style,
                                       wxWindow*) {
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("box failed");
        }
        seams.messages.push_back({text, title, style});
        return wxOK;
    };
    EXPECT_EQ(wxString(), ReqSve(Url("/status/500"), wxT("x=1"), false));
    // Arms the hook again so that ReqSve2 meets the exception as well.
    thrown = false;
    wxString reply = wxT("old");
    EXPECT_FALSE(ReqSve2(Url("/status/500"), wxT("x=1"), false, reply));

    ASSERT_EQ(2u, seams.messages.size());
    for (const RecordedMessage& m : seams.messages) {
        EXPECT_EQ(wxT("catch(...)"), m.text);
        EXPECT_EQ(wxT("Message"), m.title);
        EXPECT_EQ(wxOK | wxCENTRE, m.style);
    }
}

// A client sends a plain HTTP proxy the full address in the request line, while a direct request
// would carry just /sve. The proxy's record therefore proves the route, and the echo proves that
// the reply came back through it.
TEST_F(ServiceRequestTest, PostGoesThroughTheConfiguredProxy)
{
    TestProxy proxy;
    TvProgSettings& s = GetTvProgSettings(0);
    s.useProxySettings = true;
    s.useSameProxyAddress = true;
    s.httpProxyAddress = W(proxy.Address());
    s.httpProxyPort = W(proxy.Port());
    s.excludeAddress.clear();
    EXPECT_EQ(wxT("{\"r\":\"0\",\"got\":\"a=1\"}"), ReqSve(Url("/sve"), wxT("a=1"), false));
    EXPECT_EQ(std::vector<std::string>{"POST " + server.Url("/sve") + " HTTP/1.1"},
              proxy.RequestLines());
}

// Runs without the fixture, so it sets up its own guards. One refused handshake leads to one
// recorded pause of 3000, then the second attempt delivers %e3%81%82, which is decoded because the
// flag is true.
TEST(ServiceRequestTls, PostSurvivesARefusedFirstHandshakeAfterOnePause)
{
    ScopedNoEnvironmentProxy noProxy;
    ScopedTrustTestCa trust;
    SeamRecorder seams;
    GetTvProgSettings(0).useProxySettings = false;
    FlakyTlsServer server(1, "%e3%81%82");
    EXPECT_EQ(W("\xe3\x81\x82"), ReqSve(W(server.Url("/sve")), wxT("x=1"), true));
    EXPECT_EQ(std::vector<long>{3000}, seams.pauses);
    EXPECT_TRUE(seams.messages.empty());
}

}  // namespace
}  // namespace Testing
}  // namespace Tolvane
