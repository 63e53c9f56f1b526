// Transfers and redirects reach http and https servers only, whatever address
// a page or a redirect names.
#include "../transition/TransitionFixture.h"
#include "transport/CurlHolder.h"

#include <sstream>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Without a handle the result is CURLE_FAILED_INIT and body stays as it was. Otherwise body
// receives whatever arrived, even when the transfer failed, so the caller can look for leaked
// text.
CURLcode Get(const std::string& url, std::string& body)
{
    CurlHolder session;
    if (session.curl == nullptr) return CURLE_FAILED_INIT;
    std::ostringstream out;
    SetCurlUrl(session.curl, wxString::FromUTF8(url.c_str()));
    curl_easy_setopt(session.curl, CURLOPT_WRITEFUNCTION, callbackWrite2);
    // The pointer passes through libcurl as void*, so it is converted to std::ostream* first; the
    // address of the base part need not be that of the whole string stream.
    curl_easy_setopt(session.curl, CURLOPT_WRITEDATA, static_cast<std::ostream*>(&out));
    // Without this the redirect cases would end with CURLE_OK at the 302 answer and never try the
    // address it names.
    curl_easy_setopt(session.curl, CURLOPT_FOLLOWLOCATION, 1L);
    const CURLcode res = MyCurlEasyPerformForRetry(session.curl);
    body = out.str();
    return res;
}

}  // namespace

TEST(Protocols, OnlyHttpAndHttpsAreReached)
{
    SeamRecorder seams;
    ScopedNoEnvironmentProxy noProxy;
    TempDir dir;
    // The file really exists, so a refused file address cannot be explained by a missing file.
    WriteFile(dir.file("secret.txt"), "local file");
    HttpTestServer server;
    // A listener that takes any protocol's connection and says nothing.
    SilentServer silent;
    const std::string silentPort = std::to_string(silent.port());
    server.routes().Get("/to-file", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file://" + dir.file("secret.txt"));
    });
    // The target is the silent listener, so a redirect that was followed would be counted there as
    // a connection.
    server.routes().Get("/to-ftp", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("ftp://127.0.0.1:" + silentPort + "/x");
    });
    server.routes().Get("/to-http", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/ok");
    });
    server.routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    server.Start();

    struct Case {
        const char* name;
        std::string url;
        CURLcode expected;
    };
    // The dict, gopher and ftp addresses all name the silent listener's port. The two http cases
    // show that the same Get succeeds, with and without a redirect, when the protocol is allowed.
    const Case cases[] = {
        {"http", server.Url("/ok"), CURLE_OK},
        {"redirect to http", server.Url("/to-http"), CURLE_OK},
        {"file address", "file://" + dir.file("secret.txt"), CURLE_UNSUPPORTED_PROTOCOL},
        {"dict address", "dict://127.0.0.1:" + silentPort + "/d:x", CURLE_UNSUPPORTED_PROTOCOL},
        {"gopher address", "gopher://127.0.0.1:" + silentPort + "/1", CURLE_UNSUPPORTED_PROTOCOL},
        {"ftp address", "ftp://127.0.0.1:" + silentPort + "/x", CURLE_UNSUPPORTED_PROTOCOL},
        {"redirect to a file", server.Url("/to-file"), CURLE_UNSUPPORTED_PROTOCOL},
        {"redirect to ftp", server.Url("/to-ftp"), CURLE_UNSUPPORTED_PROTOCOL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body;
        EXPECT_EQ(Get(c.url, body), c.expected);
        // Checked apart from the result code: a transfer could report an error and still have
        // delivered part of the file.
        EXPECT_EQ(body.find("local file"), std::string::npos);
    }
    // One check after the loop covers every case that names the listener. Zero connections means
    // the protocol was refused before connecting, not that a transfer gave up on a server that
    // stayed silent.
    EXPECT_EQ(silent.Connections(), 0);
}

TEST_F(TransitionTest, AGatewayActionNamingAFileIsRefused)
{
    TempDir dir;
    // The text holds words that a logon page carries, so that if the file were read it would look
    // like an answer and not just like unknown text.
    WriteFile(dir.file("secret.txt"), "TlvnWLogonProc locale.locale {}");
    HttpTestServer server;
    // The page submits its form by script, and the transition carries that out itself by
    // requesting the form's action, here a file address.
    const std::string page =
        "<html><head><title>Tolvane -Gateway-</title><script>document.tolvane.submit();</script></head>"
        "<body><form id=\"tolvane\" name=\"tolvane\" action=\"file://" + dir.file("secret.txt") +
        "\" method=\"post\"></form><!-- tolvane --></body></html>";
    server.routes().Get("/gw", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(page, "text/html");
    });
    server.Start();

    const TransitionOutcome o = Run(server.Url("/gw"));
    EXPECT_EQ(o.result, TransitionFailed);
    ASSERT_EQ(Messages().size(), 1u);
    // Code 1 is CURLE_UNSUPPORTED_PROTOCOL, the same result the table above expects, so the
    // hand-over failed on the protocol and not on the file's content.
    EXPECT_EQ(Messages()[0], "接続先が見つかりません。URLが正しいことを確認してください。\n(CURLエラーコード 1)");
}
