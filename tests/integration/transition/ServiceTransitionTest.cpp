// Transitions against the real tolvane-service, over HTTP and over HTTPS.
#include "TransitionFixture.h"

#include "exchanges/VersionCheck.h"
#include "support/ServiceProcess.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Runs whole transitions against one real service process, each parameterised test once over HTTP
// and once over HTTPS. The process starts once for the suite and is shared by its tests, so a
// change made through an admin command lasts until it is undone: TearDown clears faults, while a
// test that sets anything else has to put it back itself. At builds the addresses in the scheme
// under test. The two tests at the end use the plain transition fixture without the service and
// cover failures below HTTP: a refused connection and an untrusted certificate.
class ServiceTransition : public TransitionTest, public ::testing::WithParamInterface<const char*> {
protected:
    static void SetUpTestSuite()
    {
        ServiceProcess::Options options;
        options.tlsCert = GetTestPki().serverCert;
        options.tlsKey = GetTestPki().serverKey;
        service_ = std::make_unique<ServiceProcess>(options);
    }
    static void TearDownTestSuite() { service_.reset(); }
    void TearDown() override { service_->admin({"fault-clear"}); }

    /// Address of a path on the service, in the scheme of the test's parameter.
    std::string At(const std::string& path) const
    {
        // The parameter is a plain C string, so it is made a std::string first; comparing it
        // directly would compare pointers.
        return (std::string(GetParam()) == "https" ? service_->tlsBaseUrl() : service_->baseUrl()) + path;
    }

    static std::unique_ptr<ServiceProcess> service_;
};

std::unique_ptr<ServiceProcess> ServiceTransition::service_;

}  // namespace

TEST_P(ServiceTransition, OrdinaryPageOpensTheBrowser)
{
    const TransitionOutcome o = Run(At("/site/plain"));
    EXPECT_EQ(o.result, TransitionOpenedInBrowser);
    EXPECT_EQ(o.pageKind, PageKindNone);
    EXPECT_EQ(o.redirectedUrl.utf8_string(), At("/site/plain"));
    EXPECT_EQ(BrowserAddresses(), std::vector<std::string>{At("/site/plain")});
    EXPECT_TRUE(seams.browserStarts.front().first.empty());  // no browser configured: the system's
    EXPECT_TRUE(Messages().empty());
}

TEST_P(ServiceTransition, HandOversReachTheLogonPage)
{
    struct Case {
        const char* site;
        std::string redirectedUrl;
    };
    const Case cases[] = {
        {"/site/gateway", At("/site/gateway")},            // relative action: stays the requested address
        {"/site/manager", At("/site/manager")},            // relative link: likewise
        {"/site/manager-welcome", At("/site/manager-welcome")},
        {"/site/saml", At("/tolvane/saml")},               // the form's action
    };
    for (const auto& c : cases) {
        const TransitionOutcome o = Run(At(c.site));
        EXPECT_EQ(o.result, TransitionOpenDialog) << c.site;
        EXPECT_EQ(o.pageKind, PageKindLogin) << c.site;
        EXPECT_EQ(o.redirectedUrl.utf8_string(), c.redirectedUrl) << c.site;
        EXPECT_EQ(o.JsonText("proc"), "TlvnWLogonProc") << c.site;
        // The key comes from the running service, so only its presence is checked, not a fixed
        // value.
        EXPECT_FALSE(o.JsonText("reqkey").empty()) << c.site;
        EXPECT_TRUE(o.messageId.empty()) << c.site;
    }
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(seams.browserStarts.empty());
}

TEST_P(ServiceTransition, ProcedurePagesGiveTheirDialogs)
{
    struct Case {
        const char* path;
        int result;
        int pageKind;
        const char* proc;
    };
    // The login and account pages carry the same proc, so proc alone cannot decide between the
    // dialog and the account setting.
    const Case cases[] = {
        {"/tolvane/svh?toid=login", TransitionOpenDialog, PageKindLogin, "TlvnWLogonProc"},
        {"/tolvane/svh?toid=account", TransitionOpenAccountSetting, PageKindNone, "TlvnWLogonProc"},
        {"/tolvane/svh?toid=m.MSetpcPage", TransitionOpenDialog, PageKindTerminalRegistration, "TlvnMConfProc"},
    };
    for (const auto& c : cases) {
        const TransitionOutcome o = Run(At(c.path));
        EXPECT_EQ(o.result, c.result) << c.path;
        EXPECT_EQ(o.pageKind, c.pageKind) << c.path;
        EXPECT_EQ(o.JsonText("proc"), c.proc) << c.path;
        EXPECT_EQ(o.redirectedUrl.utf8_string(), At(c.path)) << c.path;
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_P(ServiceTransition, HttpFailuresAreShownAndGiveOne)
{
    struct Case {
        const char* name;
        std::vector<std::string> fault;  // admin command, empty for none
        const char* path;
        const char* message;
    };
    // In the last case only /tolvane/gateway is faulted, so the first page loads normally and the
    // error comes from the hand-over.
    const Case cases[] = {
        {"unknown page", {}, "/no/such/site",
         "接続先が見つかりません。URLが正しいことを確認してください。\n(HTTPステータスコード 404)"},
        {"first page refused", {"fault-status", "503", "/site/"}, "/site/plain",
         "HTTPステータスコード 503 - サービスは一時的に過負荷になっています"},
        {"hand-over refused", {"fault-status", "500", "/tolvane/gateway"}, "/site/gateway",
         "HTTPステータスコード 500 - サーバの内部エラーです"},
    };
    for (const auto& c : cases) {
        // Faults stay set in the service until cleared. Without this, the 503 on /site/ would also
        // hit the page of the hand-over case, and its expected 500 would not be reached.
        service_->admin({"fault-clear"});
        if (!c.fault.empty()) service_->admin(c.fault);
        seams.messages.clear();
        const TransitionOutcome o = Run(At(c.path));
        EXPECT_EQ(o.result, TransitionFailed) << c.name;
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message}) << c.name;
        // The transition has already shown the text in a box, so it hands none back for the caller
        // to show again.
        EXPECT_TRUE(o.message.empty()) << c.name;
    }
    EXPECT_TRUE(seams.browserStarts.empty());
}

TEST_P(ServiceTransition, RefusedVersionLeavesItsMessageToTheCaller)
{
    service_->admin({"set-exe-ver", "not-a-version"});
    const TransitionOutcome o = Run(At("/site/gateway"));
    // Restored straight after the run because later tests share this process and TearDown sends
    // only fault-clear.
    service_->admin({"set-exe-ver", "1.0.0"});
    EXPECT_EQ(o.result, TransitionFailed);
    EXPECT_EQ(o.pageKind, PageKindLogin);
    EXPECT_EQ(o.messageId, wxString(kMsgIdServerVersionError));
    EXPECT_FALSE(o.message.empty());
    EXPECT_TRUE(Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Schemes, ServiceTransition, ::testing::Values("http", "https"));

TEST_F(TransitionTest, TransferFailureIsShownAndGivesOne)
{
    // A port nobody listens on: bind one, then close it.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which makes bind choose a free one; getsockname then reads back which
    // it was. Once the socket is closed, connecting to that port is refused, and curl reports that
    // as error 7.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);

    const TransitionOutcome o = Run("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/site/plain");
    EXPECT_EQ(o.result, TransitionFailed);
    EXPECT_EQ(Messages(), std::vector<std::string>{"CURLエラーコード 7\nホストへの接続に失敗しました。"});
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_EQ(seams.messages[0].title, wxString::FromUTF8("メッセージ"));
    EXPECT_TRUE(seams.browserStarts.empty());
}

TEST_F(TransitionTest, UntrustedCertificateIsATransferFailure)
{
    HttpTestServer server(GetTestPki().strangerCert, GetTestPki().strangerKey);
    server.routes().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/html"); });
    server.Start();
    const TransitionOutcome o = Run(server.Url("/"));
    EXPECT_EQ(o.result, TransitionFailed);
    ASSERT_EQ(seams.messages.size(), 1u);
    // Only the first line, with curl's code for a certificate that cannot be verified, is
    // compared; the explanation after it is left open.
    EXPECT_EQ(seams.messages[0].text.utf8_string().rfind("CURLエラーコード 60\n", 0), 0u);
    // The handshake fails before any HTTP is sent, so the server must have no request on record.
    EXPECT_TRUE(server.Requests().empty());
}
