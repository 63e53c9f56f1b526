// The way from the logon page's "userconfig" address to the account logon
// page, against purpose-built pages on loopback: which pages count as the
// sign-on hand-over, where the hand-over is posted, and what the user sees
// when a step fails.
#include "exchanges/AccountSetting.h"

#include "base/Settings.h"
#include "support/HttpFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Runs PrepareAccountSetting against two loopback servers and checks everything it leaves behind:
// the result, the parsed reply, the requests each server saw, the message boxes and the message
// handed back. Pages plays a server whose answers are set per case and which logs requests in
// order. In the good path the first address is fetched with GET, the link found in its page is
// posted to, and the JSON reply is returned. The second server matters only when the first address
// redirects.
const char kAccountPage[] =
    "{\"proc\":\"TlvnWLogonProc\",\"locale.locale\":\"ja_JP\",\"type\":\"account\","
    "\"url/svh\":\"/tolvane/svh\",\"url/sve\":\"/tolvane/sve;jsessionid=J1\",\"reqkey\":\"RK1\",\"version\":\"2\"}";

// Assembles a page from three separate fragments, so that a case can spoil one of them and keep
// the others good.
std::string SignOnPage(const std::string& title, const std::string& head, const std::string& body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\">\n" + head + "\n" + title + "</head>\n<body>\n" +
           body + "\n</body></html>\n";
}

// Together these three make a page that counts as the hand-over. The cases show that a title in
// capitals or a missing refresh is enough to disqualify it.
const std::string kTitle = "<title>Tolvane</title>";
const std::string kRefresh = "<meta http-equiv=\"refresh\" content=\"0; URL=/tolvane/svh?toid=signon\">";
const std::string kLink = "<a href=\"/tolvane/svh?toid=signon\">Tolvane</a>";

/// Serves the pages a case sets, each with its status and an optional
/// redirect; every request is recorded as "METHOD path?query".
class Pages {
public:
    struct Page {
        // The defaults let a case name only what differs, as in {404, "gone"}. They also make Page
        // default-constructible, which the map's operator[] in Set() needs.
        Page(int s = 200, std::string b = std::string(), std::string t = "text/html; charset=UTF-8",
             std::string l = std::string())
            : status(s), body(std::move(b)), type(std::move(t)), location(std::move(l))
        {
        }
        int status;
        std::string body;
        std::string type;
        std::string location;
    };
    Pages()
    {
        // Runs on the server's side while the test thread may call Set() or Seen(), hence the lock
        // around both the page table and the log.
        auto serve = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            std::string target = req.path;
            // The query is put back together from the parsed parameters: path /tolvane/svh with
            // toid=signon becomes "/tolvane/svh?toid=signon", the form used as key in Set() and in
            // the expected lists.
            if (!req.params.empty()) {
                std::string query;
                for (const auto& p : req.params) query += (query.empty() ? "?" : "&") + p.first + "=" + p.second;
                target += query;
            }
            // Logged before the lookup, so a request for a page nobody set is seen too. A body is
            // added to the log entry but not to the lookup key; as the expected entries carry
            // none, the hand-over post has to be empty.
            seen_.push_back(req.method + " " + target + (req.body.empty() ? "" : " body=" + req.body));
            const auto it = pages_.find(req.method + " " + target);
            if (it == pages_.end()) {
                res.status = 404;
                return;
            }
            res.status = it->second.status;
            if (!it->second.location.empty()) res.set_header("Location", it->second.location);
            res.set_content(it->second.body, it->second.type);
        };
        server_.routes().Get(".*", serve);
        server_.routes().Post(".*", serve);
        server_.Start();
    }
    void Set(const std::string& methodAndTarget, const Page& page)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pages_[methodAndTarget] = page;
    }
    std::vector<std::string> Seen() const
    {
        // Returns a copy made under the lock, so the caller can compare it without holding
        // anything.
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    std::string Url(const std::string& path) const { return server_.Url(path); }

private:
    HttpTestServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, Page> pages_;
    std::vector<std::string> seen_;
};

}  // namespace

// Goes through the table with two new servers per row. Each failing row expects either a message
// box or a returned message, not both, so the user is told exactly once.
TEST(AccountSettingExchange, FromTheUserconfigAddressToTheAccountPage)
{
    ScopedAppData appData;
    ScopedNoEnvironmentProxy noProxy;
    GetTvProgSettings(0) = TvProgSettings();

    const Pages::Page good{200, SignOnPage(kTitle, kRefresh, kLink)};
    const Pages::Page account{200, kAccountPage, "application/json"};
    // Failures nothing else explained leave the text every exchange gives then.
    const std::string kUntold = "M:接続先 Tolvane サーバーとのやり取りを完了できませんでした。";
    struct Case {
        const char* name;
        Pages::Page start;          // what the first address answers
        Pages::Page signOn;         // what the post to the hand-over link answers
        bool redirectElsewhere;     // the first address redirects to another server
        bool result;
        std::vector<std::string> firstServer;  // requests the first address's server saw
        std::vector<std::string> otherServer;  // requests the redirect target's server saw
        std::vector<std::string> shown;        // message boxes
        // Compared as a prefix, so a row may give just the start of a longer text; empty means
        // that nothing may be returned.
        std::string message;                   // the message handed back to the caller
    };
    // Some rows turn on small differences. Only the first link on the page counts, so an anchor
    // without href in front of a good link ends the exchange before the post. A link beginning
    // with @, set straight after scheme, host and port, would turn those into user information and
    // make what follows the host.
    const Case cases[] = {
        {"the hand-over page", good, account, false, true,
         {"GET /manager/userconfig", "POST /tolvane/svh?toid=signon"}, {}, {}, ""},
        {"the link as written, joined to scheme and host",
         {200, SignOnPage(kTitle, kRefresh, "<a href=\"/other/svh?toid=signon\">x</a>")}, account, false, true,
         {"GET /manager/userconfig", "POST /other/svh?toid=signon"}, {}, {}, ""},
        {"a redirecting first address: the link goes to the first address's host", good, account, true, true,
         {"GET /manager/userconfig", "POST /tolvane/svh?toid=signon"}, {"GET /elsewhere"}, {}, ""},
        {"no hand-over page", {200, "<html><title>Tolvane</title><p>portal</p></html>"}, account, false, false,
         {"GET /manager/userconfig"}, {}, {}, kUntold},
        {"the title in capitals",
         {200, SignOnPage("<TITLE>Tolvane</TITLE>", kRefresh, kLink)}, account, false, false,
         {"GET /manager/userconfig"}, {}, {}, kUntold},
        {"patterns in capitals still count",
         {200, SignOnPage(kTitle, "<META HTTP-EQUIV=\"refresh\" CONTENT=\"0; url=/tolvane/SVH?TOID=SIGNON\">",
                          "<A HREF=\"/tolvane/svh?toid=signon\">x</A> <a href=\"/tolvane/svh?toid=signon\">y</a>")},
         account, false, true, {"GET /manager/userconfig", "POST /tolvane/svh?toid=signon"}, {}, {}, ""},
        {"no meta refresh", {200, SignOnPage(kTitle, "", kLink)}, account, false, false,
         {"GET /manager/userconfig"}, {}, {}, kUntold},
        {"the first link has no href",
         {200, SignOnPage(kTitle, kRefresh, "<a name=\"top\">top</a>\n" + kLink)}, account, false, false,
         {"GET /manager/userconfig"}, {}, {}, kUntold},
        {"a first-request 500", {500, SignOnPage(kTitle, kRefresh, kLink)}, account, false, false,
         {"GET /manager/userconfig"}, {}, {"HTTPステータスコード 500 - サーバの内部エラーです"}, ""},
        {"a first-request 404", {404, "gone"}, account, false, false, {"GET /manager/userconfig"}, {},
         {"接続先が見つかりません。URLが正しいことを確認してください。\n(HTTPステータスコード 404)"}, ""},
        {"the hand-over answered with 500", good, {500, "oops", "text/plain"}, false, false,
         {"GET /manager/userconfig", "POST /tolvane/svh?toid=signon"}, {},
         {"HTTPステータスコード 500 - サーバの内部エラーです"}, ""},
        {"an empty reply", good, {200, "", "application/json"}, false, false,
         {"GET /manager/userconfig", "POST /tolvane/svh?toid=signon"}, {}, {}, kUntold},
        {"a reply that is not JSON", good, {200, "<html>account</html>"}, false, false,
         {"GET /manager/userconfig", "POST /tolvane/svh?toid=signon"}, {}, {}, "接続先から受け取った応答を読み取れませんでした（形式が正しくありません）。"},
        {"a reply that is not an object", good, {200, "[1,2]", "application/json"}, false, false,
         {"GET /manager/userconfig", "POST /tolvane/svh?toid=signon"}, {}, {}, kUntold},
        // The link names another host once joined: nothing is posted anywhere.
        {"a link naming another host as user information",
         {200, SignOnPage(kTitle, kRefresh, "<a href=\"@evil.example/svh?toid=signon\">x</a>")}, account, false,
         false, {"GET /manager/userconfig"}, {}, {},
         "M:接続先 Tolvane サーバーから受け取ったアドレスが正しくないため、処理を続行できません。"},
        {"a link naming another host after two slashes",
         {200, SignOnPage(kTitle, kRefresh, "<a href=\"//evil.example/svh?toid=signon\">x</a>")}, account, false,
         false, {"GET /manager/userconfig"}, {}, {},
         "M:接続先 Tolvane サーバーから受け取ったアドレスが正しくないため、処理を続行できません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each row, as are both servers, so messages and requests from an earlier row
        // can't satisfy or spoil this one.
        SeamRecorder seams;
        Pages first;
        Pages other;
        // Here the hand-over page comes from the second server, yet the post is expected at the
        // first: the link is joined to the address originally asked for, not to the one redirected
        // to.
        if (c.redirectElsewhere) {
            first.Set("GET /manager/userconfig", {302, "", "text/plain", other.Url("/elsewhere")});
            other.Set("GET /elsewhere", c.start);
            // The same link at the redirect target's host would be the wrong place.
            other.Set("POST /tolvane/svh?toid=signon", c.signOn);
        } else {
            first.Set("GET /manager/userconfig", c.start);
        }
        // Both hand-over targets are answered in every row, also where no post is expected, so a
        // post that shouldn't happen shows up in the log with a usable reply.
        first.Set("POST /tolvane/svh?toid=signon", c.signOn);
        first.Set("POST /other/svh?toid=signon", c.signOn);

        picojson::value json;
        // A marker value, checked below, which shows that the exchange leaves the message id alone
        // on success and on failure.
        wxString messageId = wxT("untouched");
        wxString message;
        const bool result =
            PrepareAccountSetting(wxString::FromUTF8(first.Url("/manager/userconfig")), json, messageId, message);

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(first.Seen(), c.firstServer);
        EXPECT_EQ(other.Seen(), c.otherServer);
        std::vector<std::string> shown;
        for (const auto& m : seams.messages) shown.push_back(m.text.utf8_string());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(message.utf8_string().substr(0, c.message.size()), c.message);
        // Needed beside the prefix check, which an empty expectation would pass with any text at
        // all.
        EXPECT_EQ(message.empty(), c.message.empty()) << message;
        EXPECT_EQ(messageId, wxT("untouched"));
        if (c.result) {
            // Has to stop the test here, because picojson's get() by key may only be used on an
            // object.
            ASSERT_TRUE(json.is<picojson::object>());
            EXPECT_EQ(json.get("reqkey").to_str(), "RK1");
        }
        EXPECT_TRUE(seams.endStatuses.empty());
    }
}

// Checks the connection failure itself: the user gets one message box, and the returned message
// stays empty so that the caller has nothing to show a second time.
TEST(AccountSettingExchange, AnUnreachableAddressIsShownAndNothingFollows)
{
    ScopedAppData appData;
    ScopedNoEnvironmentProxy noProxy;
    GetTvProgSettings(0) = TvProgSettings();
    SeamRecorder seams;
    int port = 0;
    {
        // Starts a server just to learn a port, then lets it go out of scope, which leaves a port
        // with nothing listening on it. The port has to be read before that.
        HttpTestServer gone;
        gone.Start();
        port = gone.port();
    }
    picojson::value json;
    wxString messageId, message;
    EXPECT_FALSE(PrepareAccountSetting(wxString::Format(wxT("http://127.0.0.1:%d/userconfig"), port), json,
                                       messageId, message));
    // Stops the test when there is no message, since the next line reads the first one.
    ASSERT_EQ(seams.messages.size(), 1u);
    // Code 7 is libcurl's failure to connect. Only the start is compared, leaving the rest of the
    // text open.
    EXPECT_TRUE(seams.messages[0].text.StartsWith(wxT("CURLエラーコード 7"))) << seams.messages[0].text;
    EXPECT_TRUE(message.empty());
}
