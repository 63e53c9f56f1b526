// An address a page, the service or the installation names, with a letter
// the ANSI code page lacks in its host: every kind of transfer asks for the
// host the address names, never for the host a "?" in its place would leave.
// A proxy sees the very host each request is for.
#include "../transition/TransitionFixture.h"
#include "base/ServiceConfig.h"
#include "exchanges/AccountSetting.h"
#include "exchanges/VersionCheck.h"
#include "transport/ServiceRequest.h"

#include <algorithm>
#include <functional>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// "attacker.test", an Arabic letter, ".trusted.example": in CP932 the letter is
// "?", which ends the host after "attacker.test".
const char kForeignHost[] = "attacker.test\u0627.trusted.example";
// The same host in its ASCII form, as a browser asks for it.
const char kForeignHostAscii[] = "attacker.xn--test-35f.trusted.example";

std::string ForeignUrl(const std::string& path) { return std::string("http://") + kForeignHost + path; }

class HostShown : public TransitionTest {
protected:
    HostShown()
    {
        TvProgSettings& s = GetTvProgSettings(0);
        s.useProxySettings = true;
        s.httpProxyAddress = wxString::FromUTF8(proxy.Address().c_str());
        s.httpProxyPort = wxString::FromUTF8(proxy.Port().c_str());
    }

    TestProxy proxy;
};

}  // namespace

TEST_F(HostShown, EveryTransferAsksForTheHostTheAddressNames)
{
    HttpTestServer site;
    const std::string gateway =
        "<html><head><title>Tolvane -Gateway-</title><script>document.tolvane.submit();</script></head>"
        "<body><form id=\"tolvane\" name=\"tolvane\" action=\"" + ForeignUrl("/login") +
        "\" method=\"post\"></form><!-- tolvane --></body></html>";
    site.routes().Get("/gw", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(gateway, "text/html; charset=UTF-8");
    });
    site.Start();
    const std::string siteHost = "127.0.0.1:" + std::to_string(site.port());

    struct Case {
        const char* name;
        std::function<void()> transfer;
        std::string asked;  // the request line the proxy gets for the foreign address
    };
    const Case cases[] = {
        {"the transition's hand-over to a page's form action", [&] { Run(site.Url("/gw")); },
         std::string("POST http://") + kForeignHostAscii + "/login HTTP/1.1"},
        {"a service request",
         [] { ReqSve(wxString::FromUTF8(ForeignUrl("/tolvane/sve").c_str()), wxT("toid=w.WSign"), false); },
         std::string("POST http://") + kForeignHostAscii + "/tolvane/sve HTTP/1.1"},
        {"the account page",
         [] {
             picojson::value json;
             wxString id, message;
             PrepareAccountSetting(wxString::FromUTF8(ForeignUrl("/account").c_str()), json, id, message);
         },
         std::string("GET http://") + kForeignHostAscii + "/account HTTP/1.1"},
        {"the download site",
         [] {
             WriteFile(std::string(GetServiceConfigFilePath().utf8_str()),
                       "DownloadSiteBase=" + ForeignUrl("/") + "\n");
             GetVersionText();
         },
         std::string("POST http://") + kForeignHostAscii + "/download/client/windows//version.txt HTTP/1.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = proxy.RequestLines().size();
        c.transfer();
        std::vector<std::string> lines = proxy.RequestLines();
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
        // The page itself comes from the site; every other request is for the foreign host.
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.find("//" + siteHost + "/") != std::string::npos; }),
                    lines.end());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), c.asked);
        for (const std::string& line : lines) EXPECT_EQ(line.find("attacker.test/"), std::string::npos) << line;
    }
}
