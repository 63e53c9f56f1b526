// A sender that never stops: the client stops reading at its limit and says
// that the answer was too large (not libcurl's words about a local file),
// whichever way the body is collected.
#include "../transition/TransitionFixture.h"
#include "transport/CurlHolder.h"
#include "transport/ServiceRequest.h"

#include <atomic>
#include <sstream>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

const char kPageTooLarge[] = "接続先からの応答が大きすぎるため、処理を中断しました。";
const char kReplyTooLarge[] = "接続先 Tolvane サーバーからの応答が大きすぎるため、処理を中断しました。";

/// A server whose answers go on for ever (chunked, as fast as the client reads).
class EndlessServer {
public:
    EndlessServer()
    {
        auto endless = [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/html", [this](size_t, httplib::DataSink& sink) {
                static const std::string chunk(256 * 1024, 'x');
                if (!sink.write(chunk.data(), chunk.size())) return false;
                sent_ += chunk.size();
                return true;
            });
        };
        server_.routes().Get("/endless", endless);
        server_.routes().Post("/endless", endless);
        server_.Start();
    }
    std::string Url() const { return server_.Url("/endless"); }
    size_t Sent() const { return sent_.load(); }

private:
    std::atomic<size_t> sent_{0};
    HttpTestServer server_;
};

}  // namespace

TEST_F(TransitionTest, AnEndlessBodyIsCutOffAtTheLimit)
{
    EndlessServer server;
    const wxString url = wxString::FromUTF8(server.Url().c_str());
    struct Case {
        const char* name;
        std::function<void()> request;
        const char* shown;
    };
    const Case cases[] = {
        {"page of the transition (in-memory stream)",
         [&] { EXPECT_EQ(Run(server.Url()).result, TransitionFailed); }, kPageTooLarge},
        {"service request collected as bytes",
         [&] {
             wxString reply = wxT("old");
             EXPECT_FALSE(ReqSve2(url, wxT("toid=x"), false, reply));
             EXPECT_EQ(reply, wxString());
         },
         kReplyTooLarge},
        {"service request collected as text", [&] { EXPECT_EQ(ReqSve(url, wxT("toid=x"), false), wxString()); },
         kReplyTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seams.messages.clear();
        c.request();
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0], c.shown);
    }
    // The server was stopped near the limit, not after ten seconds of loopback speed.
    EXPECT_LT(server.Sent(), 3 * (kMaxResponseBodyBytes + 8u * 1024u * 1024u));
}

// Text collection converts every byte from the ANSI code page, too slow to
// reach the limit within a transfer's ten seconds on a busy machine: its
// limit is shown on the callback itself.
TEST(BodyLimit, TextTakesBodiesUpToTheLimit)
{
    wxString text;
    std::string chunk(1024 * 1024, 'y');
    size_t taken = 0;
    for (size_t i = 0; i < kMaxResponseBodyBytes / chunk.size(); ++i)
        taken += callbackWrite(chunk.data(), 1, chunk.size(), &text);
    EXPECT_EQ(taken, kMaxResponseBodyBytes);
    EXPECT_EQ(callbackWrite(chunk.data(), 1, 1, &text), 0u);
    EXPECT_EQ(text.length(), kMaxResponseBodyBytes);
}

TEST(BodyLimit, AStreamTakesBodiesUpToTheLimit)
{
    std::ostringstream stream;
    std::string chunk(1024 * 1024, 'y');
    size_t taken = 0;
    for (size_t i = 0; i < kMaxResponseBodyBytes / chunk.size(); ++i)
        taken += callbackWrite2(chunk.data(), 1, chunk.size(), static_cast<std::ostream*>(&stream));
    EXPECT_EQ(taken, kMaxResponseBodyBytes);
    EXPECT_EQ(callbackWrite2(chunk.data(), 1, 1, static_cast<std::ostream*>(&stream)), 0u);
    EXPECT_EQ(static_cast<size_t>(stream.tellp()), kMaxResponseBodyBytes);
}

// An exchange answers with a small JSON object: its reply is cut off at a
// megabyte, far below a page's limit, so that a megabyte of message never
// reaches the parser or a message box.
TEST_F(TransitionTest, AServiceReplyIsCutOffAtAMegabyte)
{
    HttpTestServer server;
    server.routes().Post(R"(/reply/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::string(std::stoul(req.matches[1].str()), 'r'), "application/json");
    });
    server.Start();
    const struct {
        size_t size;
        bool taken;
    } cases[] = {{kMaxReplyBytes, true}, {kMaxReplyBytes + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const wxString url = wxString::FromUTF8(server.Url("/reply/" + std::to_string(c.size)));
        seams.messages.clear();
        wxString bytes;
        EXPECT_EQ(ReqSve2(url, wxT("toid=x"), false, bytes), c.taken);
        EXPECT_EQ(bytes.length(), c.taken ? c.size : 0u);
        EXPECT_EQ(ReqSve(url, wxT("toid=x"), false).length(), c.taken ? c.size : 0u);
        const std::vector<std::string> shown =
            c.taken ? std::vector<std::string>() : std::vector<std::string>{kReplyTooLarge, kReplyTooLarge};
        EXPECT_EQ(Messages(), shown);
    }
}
