// The version text from an ordinary web server: a post refused with 405 is
// repeated as a get; other answers are shown as before.
#include "../../integration/version/VersionSiteFixture.h"

#include "exchanges/VersionCheck.h"

#include <mutex>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

/// A static site: the version text answers a post and a get with the statuses given.
class StaticSite {
public:
    StaticSite(int postStatus, int getStatus)
    {
        // The status is captured by value because a handler runs long after this call has
        // returned.
        auto answer = [this](int status) {
            return [this, status](const httplib::Request& req, httplib::Response& res) {
                {
                    // Handlers run on a server thread while the test's thread reads the list
                    // through Methods(), so both sides take the lock.
                    std::lock_guard<std::mutex> lock(mutex_);
                    methods_.push_back(req.method);
                }
                res.status = status;
                res.set_content(status == 200 ? "version 1.6.0\n" : "refused\n", "text/plain");
            };
        };
        server_.routes().Post("/download/client/windows//version.txt", answer(postStatus));
        server_.routes().Get("/download/client/windows//version.txt", answer(getStatus));
        server_.Start();
    }
    std::string Base() const { return server_.Url("/"); }
    std::vector<std::string> Methods()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return methods_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> methods_;
    // Declared last, so it is destroyed first, while the mutex and the list its handlers use still
    // exist.
    HttpTestServer server_;
};

}  // namespace

TEST_F(VersionTestBase, VersionTextIsGotWhenThePostIsNotAllowed)
{
    struct Case {
        int postStatus, getStatus;
        const char* version;
        std::vector<std::string> methods;
        const char* shown;  // null: nothing
    };
    // Only a 405 leads to a second request. With 500 for the post, the get would answer 200, yet
    // the expected methods stay at POST alone and the text is empty. When the get fails too, the
    // message names the get's status: 405 then 404 shows 404.
    const Case cases[] = {
        {200, 200, "1.6.0", {"POST"}, nullptr},
        {405, 200, "1.6.0", {"POST", "GET"}, nullptr},
        {405, 404, "", {"POST", "GET"},
         "接続先が見つかりません。URLが正しいことを確認してください。\n(HTTPステータスコード 404)"},
        {405, 405, "", {"POST", "GET"}, "HTTPステータスコード 405 - 要求されたメソッドは許可されていません"},
        {500, 200, "", {"POST"}, "HTTPステータスコード 500 - サーバの内部エラーです"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.postStatus) + " then " + std::to_string(c.getStatus));
        StaticSite site(c.postStatus, c.getStatus);
        UseDownloadSite(site.Base());
        // A new recorder for each case, so the message count below covers this case alone.
        SeamRecorder local;

        // The site sends "version 1.6.0" and a line end; the expected result is the bare number,
        // or an empty string after a failure.
        EXPECT_EQ(GetVersionText(), wxString::FromUTF8(c.version));

        // Compares order as well as content: the post has to come before the get.
        EXPECT_EQ(site.Methods(), c.methods);
        if (c.shown) {
            ASSERT_EQ(local.messages.size(), 1u);
            EXPECT_EQ(local.messages[0].text, wxString::FromUTF8(c.shown));
        } else {
            EXPECT_TRUE(local.messages.empty());
        }
    }
}
