// The address that led to the page comes from the transfer's own redirects,
// whatever the case of the header name and whatever an earlier transfer saw;
// and a loop of redirects ends.
#include "../transition/TransitionFixture.h"
#include "exchanges/AccountSetting.h"
#include "transport/CurlHolder.h"
#include "transport/ServiceRequest.h"

#include <functional>
#include <map>
#include <mutex>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// The transition hands a page like this to the browser, which is why the cases below expect
// TransitionOpenedInBrowser.
const char kPlainPage[] = "<html><body>plain</body></html>";

/// Pages by path; a redirect answer names its header exactly as given.
class RedirectServer {
public:
    // A path without an entry gets the plain page with the default status, so landing addresses
    // need no setup. The handler runs on the server's side while a test may still be adding
    // answers, hence the lock around the map.
    RedirectServer()
    {
        server_.routes().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = answers_.find(req.path);
            if (it == answers_.end()) {
                res.set_content(kPlainPage, "text/html");
                return;
            }
            // The status is sent as given, so an answer can carry a location header with status
            // 200 and not be a redirect.
            res.status = it->second.status;
            res.set_header(it->second.headerName, it->second.location);
            res.set_content(kPlainPage, "text/html");
        });
        server_.Start();
    }
    // Replaces an earlier answer for the same path. The header name is kept as written because its
    // case is what some tests are about.
    void Answer(const std::string& path, int status, const std::string& headerName, const std::string& location)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_[path] = {status, headerName, location};
    }
    std::string Url(const std::string& path) const { return server_.Url(path); }

private:
    struct Entry {
        int status;
        std::string headerName;
        std::string location;
    };
    std::mutex mutex_;
    std::map<std::string, Entry> answers_;
    // Declared last so that it is destroyed first: its handler uses the mutex and the map, which
    // must outlive it.
    HttpTestServer server_;
};

// Two servers on different ports, so that an address resolved against the wrong one differs from
// the expected one even when the path is right.
class RedirectChain : public TransitionTest {
protected:
    RedirectServer site;
    RedirectServer other;
};

}  // namespace

TEST_F(RedirectChain, RedirectedAddressComesFromThisTransferAlone)
{
    site.Answer("/exact", 302, "Location", "/landing/exact");
    site.Answer("/lower", 302, "location", "/landing/lower");
    site.Answer("/upper", 301, "LOCATION", "/landing/upper");
    // A relative value replaces the last part of the path: "next?x=1" seen from /dir/relative
    // gives /dir/next?x=1.
    site.Answer("/dir/relative", 303, "location", "next?x=1");
    // The second hop is relative to the other server: "../z" seen from /x/y climbs out of /x/ and
    // gives /z there. Resolved against the first request's address it would name this server
    // instead.
    site.Answer("/hop1", 302, "location", other.Url("/x/y"));
    other.Answer("/x/y", 307, "location", "../z");
    // Run before another request, this leaves an absolute address on the other server behind,
    // which would be plain to see in the next result.
    site.Answer("/away", 302, "Location", other.Url("/landing/away"));
    // A final page that names an address without being a redirect leads nowhere.
    site.Answer("/final-with-location", 200, "Location", other.Url("/not/followed"));
    site.Answer("/via", 302, "location", "/final-with-location");

    struct Case {
        const char* name;
        std::string before;  // address asked for just before, so a value of it is left behind
        std::string requested;
        std::string redirectedUrl;
    };
    // Each expected value is a complete address with host and port. The two cases with an earlier
    // transfer differ in the second one: /lower brings a new value that must replace the old,
    // /plain brings none, so the requested address itself must come back.
    const Case cases[] = {
        {"no redirect", "", site.Url("/plain"), site.Url("/plain")},
        {"header as usually written", "", site.Url("/exact"), site.Url("/landing/exact")},
        {"lower-case header name", "", site.Url("/lower"), site.Url("/landing/lower")},
        {"upper-case header name", "", site.Url("/upper"), site.Url("/landing/upper")},
        {"relative value against its own folder", "", site.Url("/dir/relative"), site.Url("/dir/next?x=1")},
        {"second hop relative to the first hop's server", "", site.Url("/hop1"), other.Url("/z")},
        {"absolute value left by an earlier transfer is not taken", site.Url("/away"), site.Url("/lower"),
         site.Url("/landing/lower")},
        {"earlier value not taken when this transfer has no redirect", site.Url("/away"), site.Url("/plain"),
         site.Url("/plain")},
        {"location on the final page is not followed", "", site.Url("/via"), site.Url("/final-with-location")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The earlier transfer has to succeed, otherwise it might leave no value behind and the
        // case would prove nothing.
        if (!c.before.empty()) {
            const TransitionOutcome earlier = Run(c.before);
            ASSERT_EQ(earlier.result, TransitionOpenedInBrowser);
        }
        const TransitionOutcome o = Run(c.requested);
        EXPECT_EQ(o.result, TransitionOpenedInBrowser);
        EXPECT_EQ(o.redirectedUrl.utf8_string(), c.redirectedUrl);
        EXPECT_TRUE(Messages().empty());
    }
}

// Calls the callback directly with single header lines, without a server, to show which lines
// change lastLocation and what is cut from the value.
TEST(HeaderCallback, LocationLineInAnyCaseSetsTheLastLocation)
{
    struct Case {
        const char* line;
        const char* expected;  // null: left as it was
    };
    // "LOCATION:/c \t" shows that the blank after the colon may be absent and that trailing blanks
    // and the line end are dropped. "Content-Location" and "X-Location" end in the same word, so
    // they fail if the name is searched for anywhere in the line.
    const Case cases[] = {
        {"Location: /a\r\n", "/a"},
        {"location: /b\r\n", "/b"},
        {"LOCATION:/c \t\r\n", "/c"},
        {"Content-Location: /d\r\n", nullptr},
        {"X-Location: /e\r\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // lastLocation outlives a single call, so each case starts from a known value; a line that
        // must be ignored has to leave "before" in place.
        lastLocation = wxT("before");
        wxString collected;
        std::string line = c.line;
        // The whole size must be returned even for a line that is ignored, because libcurl takes
        // any other count as an error and aborts the transfer.
        EXPECT_EQ(callbackWriteWithStoreLastLocation(line.data(), 1, line.size(), &collected), line.size());
        EXPECT_EQ(lastLocation, c.expected ? wxString::FromUTF8(c.expected) : wxString(wxT("before")));
        // The collected text keeps the line as received, blanks and line end included; only
        // lastLocation gets the trimmed value.
        EXPECT_EQ(collected, wxString::FromUTF8(c.line));
    }
}

// A loop of redirects ends after as many as a browser follows, with the
// message for too many redirects, in every kind of transfer.
TEST_F(RedirectChain, ALoopOfRedirectsEndsWithAMessage)
{
    HttpTestServer loop;
    // The first request has no hop and counts as 0, so it is sent to hop=1, that one to hop=2, and
    // so on. Every address is different, so the loop can only be ended by counting redirects, not
    // by noticing a repeated address.
    auto again = [](const httplib::Request& req, httplib::Response& res) {
        const int hop = req.has_param("hop") ? std::stoi(req.get_param_value("hop")) : 0;
        res.set_redirect("/loop?hop=" + std::to_string(hop + 1), 302);
    };
    // Both methods are needed: the service request starts with a POST, and libcurl by default goes
    // on with GET after a 302.
    loop.routes().Get("/loop", again);
    loop.routes().Post("/loop", again);
    loop.Start();
    const std::string url = loop.Url("/loop");
    // 47 is CURLE_TOO_MANY_REDIRECTS. Only the start of the message is compared, so the text after
    // the code may differ.
    const std::string tooMany = "CURLエラーコード 47\n";

    struct Case {
        const char* name;
        std::function<void()> transfer;
    };
    const Case cases[] = {
        {"the transition", [&] { EXPECT_EQ(Run(url).result, TransitionFailed); }},
        {"a service request", [&] { EXPECT_TRUE(ReqSve(wxString::FromUTF8(url), wxT("toid=w.WLgsub"), false).empty()); }},
        {"the account page",
         [&] {
             picojson::value json;
             wxString id, message;
             EXPECT_FALSE(PrepareAccountSetting(wxString::FromUTF8(url), json, id, message));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seams.messages.clear();
        // The three transfers share one server, so its requests are counted from here for each
        // case.
        const size_t before = loop.Requests().size();
        c.transfer();
        // The first request plus one for each redirect followed: with a limit of n the server sees
        // hops 0 to n. A transfer repeated after the error would show up here as extra requests.
        EXPECT_EQ(loop.Requests().size() - before, static_cast<size_t>(kMaxRedirects + 1));
        const std::vector<std::string> shown = Messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].compare(0, tooMany.size(), tooMany), 0) << shown[0];
    }
}
