// The shared session options, the redirect bookkeeping of the header callback,
// the body callbacks and the transfer limit, against real loopback servers.
#include "HttpTestUtil.h"
#include "support/HttpFixtures.h"
#include "base/Settings.h"
#include "platform/Platform.h"
#include "transport/CurlHolder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace Tolvane {
namespace Testing {
namespace {

// The unnamed namespace keeps this helper local, so equal helpers in other test sources do not
// clash at link time.
wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

// Proxy use is switched off for each test, so requests reach the loopback server directly whatever
// an earlier test left in the shared settings.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetTvProgSettings(0).useProxySettings = false;
        auto& r = server.routes();
        r.Get("/echo", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("echo", "text/plain");
        });
        // Path=/ makes the cookie valid for /echo too, so a session that kept cookies would have
        // to send it after the redirect.
        r.Get("/set-cookie", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "JSESSIONID=abc; Path=/");
            res.set_redirect("/echo");
        });
        r.Get("/final", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("final page", "text/plain");
        });
        // Together with /two this forms a chain: /two leads to /one, which leads to /final.
        r.Get("/one", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/final"); });
        r.Get("/two", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/one"); });
        // The address is asked for when the request arrives, at which time the server has been
        // started, not when the route is registered.
        r.Get("/absolute", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(server.Url("/final"));
        });
        // The header is set by hand to get the lower-case name, so the redirect status has to be
        // set by hand as well.
        r.Get("/lower", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("location", "/final");
        });
        r.Get("/cp932", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("\x82\xa0\xb1", "text/plain");  // CP932 "あ" and half-width "ｱ"
        });
        r.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("status", "text/plain");
        });
        server.Start();
    }

    ScopedNoEnvironmentProxy noProxy;
    SeamRecorder seams;
    HttpTestServer server;
};

TEST_F(SessionTest, EveryRequestCarriesUserAgentAndLanguageButNoCookies)
{
    // Fetch follows the redirect itself, so this one call leaves two requests: first /set-cookie,
    // then /echo.
    const FetchResult r = Fetch(W(server.Url("/set-cookie")));
    ASSERT_EQ(CURLE_OK, r.res);
    EXPECT_EQ("echo", r.rawBody);
    const auto requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    for (const RecordedRequest& req : requests) {
        EXPECT_EQ("TolvaneStandaloneClient 1.4.2", req.Header("User-Agent"));
        EXPECT_EQ("ja", req.Header("Accept-Language"));
    }
    // Cookies are not kept: the redirected request goes without the one just set.
    EXPECT_EQ("", requests[1].Header("Cookie"));
}

// Server addresses are not known when the table is built, so a row holds a path and a flag, and
// the test adds the address.
struct RedirectCase {
    const char* name;
    const char* path;
    long redirects;
    bool absolute;         // lastLocation holds the server's absolute address
    const char* expected;  // lastLocation afterwards; null: left as it was
};

void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }

class RedirectTest : public SessionTest, public ::testing::WithParamInterface<RedirectCase> {};

// lastLocation lives outside the fixture and outlasts each test. Setting it to "before" keeps a
// value from an earlier fetch from passing for a new one, and shows that a reply without a
// redirect leaves it alone.
TEST_P(RedirectTest, LastLocationFollowsLocationHeaders)
{
    const RedirectCase& c = GetParam();
    lastLocation = wxT("before");
    const FetchResult r = Fetch(W(server.Url(c.path)));
    ASSERT_EQ(CURLE_OK, r.res);
    EXPECT_EQ(200, r.httpCode);
    EXPECT_EQ(c.redirects, r.redirects);
    const wxString expected =
        c.expected == nullptr ? wxString(wxT("before"))
                              : W(c.absolute ? server.Url(c.expected) : std::string(c.expected));
    EXPECT_EQ(expected, lastLocation);
    // Every header line reaches the caller's text unchanged, line ends included.
    EXPECT_TRUE(r.headers.StartsWith(wxT("HTTP/1.1 "))) << r.headers;
    // Each header block ends with an empty line. The callback also receives the blocks of the
    // redirects, so /two collects three of them before this end.
    EXPECT_TRUE(r.headers.EndsWith(wxT("\r\n\r\n"))) << r.headers;
}

// With /two, lastLocation becomes /one and is then overwritten by /final. An absolute target is
// stored as sent, with scheme, host and port.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectTest,
    ::testing::Values(RedirectCase{"no_redirect", "/final", 0, false, nullptr},
                      RedirectCase{"one_redirect", "/one", 1, false, "/final"},
                      RedirectCase{"two_redirects_keep_the_second", "/two", 2, false, "/final"},
                      RedirectCase{"absolute_target", "/absolute", 1, true, "/final"},
                      RedirectCase{"lower_case_header_counts", "/lower", 1, false, "/final"}),
    [](const auto& info) { return std::string(info.param.name); });

// The collected headers keep both targets in order of arrival, while lastLocation keeps the last
// one.
TEST_F(SessionTest, TwoRedirectsRecordTheIntermediateThenTheLastTarget)
{
    const FetchResult r = Fetch(W(server.Url("/two")));
    ASSERT_EQ(CURLE_OK, r.res);
    // The search text includes the line end, which stays in the collected headers but is cut from
    // lastLocation.
    const size_t first = r.headers.find(wxT("Location: /one\r\n"));
    const size_t second = r.headers.find(wxT("Location: /final\r\n"));
    ASSERT_NE(wxString::npos, first) << r.headers;
    ASSERT_NE(wxString::npos, second) << r.headers;
    EXPECT_LT(first, second);
    EXPECT_EQ(wxT("/final"), lastLocation);
}

struct HeaderLineCase {
    const char* name;
    std::string line;
    const char* expected;  // lastLocation afterwards; null: left as it was
};

void PrintTo(const HeaderLineCase& c, std::ostream* os) { *os << c.name; }

// Needs no server: the header callback is called directly, one line at a time, as libcurl would
// do.
class HeaderLineTest : public ::testing::TestWithParam<HeaderLineCase> {};

// The callback must return the full byte count, because libcurl treats any other number as a write
// error and ends the transfer. The leading ">" shows that lines are appended to the caller's text,
// not put in its place.
TEST_P(HeaderLineTest, StoresOnlyLocationLines)
{
    const HeaderLineCase& c = GetParam();
    lastLocation = wxT("before");
    wxString collected = wxT(">");
    // The callback takes a writable buffer, so it gets a copy instead of the constant parameter.
    std::string line = c.line;
    EXPECT_EQ(line.size(), callbackWriteWithStoreLastLocation(line.data(), 1, line.size(), &collected));
    EXPECT_EQ(c.expected == nullptr ? wxString(wxT("before")) : W(c.expected), lastLocation);
    EXPECT_EQ(wxT(">") + Platform::FromAnsi(c.line), collected);
}

// The name has to match from the start of the line, ignoring case: Content-Location also contains
// "Location: /e" but must change nothing. Blanks go from both ends of the value, so "/a \t" with
// its line end is stored as "/a".
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderLineTest,
    ::testing::Values(
        HeaderLineCase{"path_with_crlf", "Location: /url/login?x=1\r\n", "/url/login?x=1"},
        HeaderLineCase{"trailing_blanks_removed", "Location: /a \t\r\n", "/a"},
        HeaderLineCase{"leading_blanks_removed", "Location:  /b\r\n", "/b"},
        HeaderLineCase{"lower_case_name", "location: /c\r\n", "/c"},
        HeaderLineCase{"no_space_after_colon", "Location:/d\r\n", "/d"},
        HeaderLineCase{"other_header", "Content-Location: /e\r\n", nullptr},
        HeaderLineCase{"japanese_in_cp932", "Location: /\x82\xa0\r\n", "/\xe3\x81\x82"}),
    [](const auto& info) { return std::string(info.param.name); });

// The return value counts bytes, not characters: 82 A0 forms one character and B1 another, so
// three bytes taken add two characters after the "x". Through Fetch the same bytes arrive
// unconverted.
TEST_F(SessionTest, TextSinkConvertsFromCp932AndStreamSinkKeepsBytes)
{
    std::string bytes = "\x82\xa0\xb1";
    wxString text = wxT("x");
    EXPECT_EQ(3u, callbackWrite(bytes.data(), 1, bytes.size(), &text));
    EXPECT_EQ(W("x\xe3\x81\x82\xef\xbd\xb1"), text);

    const FetchResult r = Fetch(W(server.Url("/cp932")));
    ASSERT_EQ(CURLE_OK, r.res);
    EXPECT_EQ(bytes, r.rawBody);
}

// The count is size times items, here 2 * 3 = 6, whatever the state of the stream. A smaller
// number would make libcurl abort the transfer. For the progress callback, zero means carry on.
TEST_F(SessionTest, StreamSinkReportsEveryByteTakenEvenWhenTheStreamRefuses)
{
    std::ostringstream refusing;
    refusing.setstate(std::ios::badbit);
    std::string chunk = "abc";
    EXPECT_EQ(6u, callbackWrite3(chunk.data(), 2, 3, &refusing));
    EXPECT_EQ(0, callbackProgress(nullptr, 10, 5, 0, 0));
}

// A 503 is a completed transfer for libcurl, so callers must look at httpCode as well as res. The
// empty pause list shows that it does not start a retry.
TEST_F(SessionTest, HttpStatusIsNotATransferError)
{
    const FetchResult r = Fetch(W(server.Url("/status/503")));
    EXPECT_EQ(CURLE_OK, r.res);
    EXPECT_EQ(503, r.httpCode);
    EXPECT_TRUE(seams.pauses.empty());
}

// A retry is preceded by a recorded pause, so an empty list means the refused connection was tried
// once.
TEST_F(SessionTest, ErrorsOtherThanHandshakeFailuresAreNotRetried)
{
    const FetchResult r = Fetch(W("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"));
    EXPECT_EQ(CURLE_COULDNT_CONNECT, r.res);
    EXPECT_TRUE(seams.pauses.empty());
}

// The wait is real, not replaced by the recorder, so this test takes as long as the transfer
// limit. A single connection and no pauses show that a timeout is final and is not retried like a
// failed handshake.
TEST(SessionLimit, ServerThatNeverAnswersEndsWithTimeoutAfterTenSeconds)
{
    ScopedNoEnvironmentProxy noProxy;
    SeamRecorder seams;
    GetTvProgSettings(0).useProxySettings = false;
    SilentServer silent;
    const FetchResult r = Fetch(W(silent.Url("/never")));
    EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, r.res);
    EXPECT_EQ(1, silent.Connections());
    EXPECT_TRUE(seams.pauses.empty());
}

}  // namespace
}  // namespace Testing
}  // namespace Tolvane
