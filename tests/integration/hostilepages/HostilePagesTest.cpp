// Hostile pages served on loopback to the real transition: pages built to
// crash the JSON reader, to make it throw, or to make its error text huge.
// Each ends as a refused page with a short message, never a crash.
#include "../transition/TransitionFixture.h"

#include <string>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

const char kLogonHead[] = "{\"proc\":\"TlvnWLogonProc\",\"locale.locale\":\"ja_JP\",\"exe_ver\":\"1.0.0\",";

std::string Repeat(const std::string& piece, size_t times)
{
    std::string s;
    s.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) s += piece;
    return s;
}

std::string LogonPageWith(const std::string& member) { return kLogonHead + member + "}"; }

std::string GatewayPage()
{
    return "<html><head><title>Tolvane -Gateway-</title><script>document.tolvane.submit();</script>"
           "</head><body><form id=\"tolvane\" name=\"tolvane\" action=\"/tolvane/handover\" method=\"post\">"
           "</form><!-- tolvane --></body></html>";
}

class HostilePages : public TransitionTest {};

}  // namespace

TEST_F(HostilePages, EveryHostilePageIsRefusedWithAShortMessage)
{
    struct Case {
        const char* name;
        std::string page;          // served as the target page, or as the hand-over's answer
        bool behindGateway;        // the page answers the gateway's hand-over post
        int result;
        const char* messageStart;  // empty: no message
    };
    const std::string nestedObjects = Repeat("{\"a\":", 100000) + "1" + Repeat("}", 100000);
    const std::string nestedArrays = Repeat("[", 100000) + Repeat("]", 100000);
    // Broken right after its markers, with 10 MB more on the same line.
    const std::string oneLine10MB = LogonPageWith("\"x\":1" + std::string(10 * 1024 * 1024, 'x'));
    const Case cases[] = {
        {"100000 nested objects (600 KB)", LogonPageWith("\"x\":" + nestedObjects), false, TransitionFailed,
         "接続先から受け取った応答を読み取れませんでした（形式が正しくありません）。"},
        {"100000 nested arrays", LogonPageWith("\"x\":" + nestedArrays), false, TransitionFailed,
         "接続先から受け取った応答を読み取れませんでした（形式が正しくありません）。"},
        {"nested objects after the gateway", LogonPageWith("\"x\":" + nestedObjects), true, TransitionFailed,
         "接続先から受け取った応答を読み取れませんでした（形式が正しくありません）。"},
        {"number 1e999", LogonPageWith("\"version\":1e999"), false, TransitionFailed,
         "接続先から受け取った応答を読み取れませんでした（形式が正しくありません）。"},
        {"number 1e999 after the gateway", LogonPageWith("\"version\":1e999"), true, TransitionFailed,
         "接続先から受け取った応答を読み取れませんでした（形式が正しくありません）。"},
        {"10 MB error page on one line", oneLine10MB, false, TransitionFailed, "接続先から受け取った応答を読み取れませんでした（形式が正しくありません）。"},
        // Kept as before: what follows the page's object is not read.
        {"bytes after the object", LogonPageWith("\"reqkey\":\"K1\"") + " <!-- trailing -->", false,
         TransitionOpenDialog, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server;
        const std::string page = c.page;
        const bool behindGateway = c.behindGateway;
        server.routes().Get("/site", [page, behindGateway](const httplib::Request&, httplib::Response& res) {
            res.set_content(behindGateway ? GatewayPage() : page, "text/html");
        });
        server.routes().Post("/tolvane/handover", [page](const httplib::Request&, httplib::Response& res) {
            res.set_content(page, "application/json");
        });
        server.Start();
        seams.messages.clear();

        const TransitionOutcome o = Run(server.Url("/site"));
        EXPECT_EQ(o.result, c.result);
        const std::string message = o.message.utf8_string();
        EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << message.substr(0, 100);
        // At most a few hundred characters reach the box the caller shows.
        EXPECT_LE(o.message.length(), 250u);
        if (c.result == TransitionOpenDialog) {
            EXPECT_EQ(o.pageKind, PageKindLogin);
            EXPECT_EQ(o.JsonText("reqkey"), "K1");
        }
        // No "catch(...)" box: nothing was thrown.
        EXPECT_TRUE(Messages().empty());
    }
}
