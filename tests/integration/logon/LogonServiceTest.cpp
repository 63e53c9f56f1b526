// The logon against the real tolvane-service: the outcomes a user meets.
#include "exchanges/Logon.h"

#include "LogonFixture.h"
#include "support/HttpFixtures.h"
#include "support/ServiceProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

class LogonServiceTest : public ::testing::Test {
protected:
    static ServiceProcess::Options Options()
    {
        ServiceProcess::Options o;
        o.demo = true;
        o.tlsCert = GetTestPki().serverCert;
        o.tlsKey = GetTestPki().serverKey;
        return o;
    }
    void Register(const std::string& user, const std::string& version)
    {
        const WinIdRecord r = pc.Identify(wxString::FromUTF8(version));
        int status = -1;
        service.admin({"register-terminal", user, version, Utf8(r.pcid1), Utf8(r.pcid2)}, &status);
        ASSERT_EQ(status, 0);
    }
    // One logon from a freshly fetched logon page; `base` is where the client reached it.
    bool Logon(const std::string& base, const wxString& user, const wxString& password, wxString& err,
               LogonPage* pageOut = nullptr)
    {
        LogonPage page = FetchLogonPage(service.baseUrl());
        page.url = wxString::FromUTF8(base) + page.url.Mid(service.baseUrl().size());
        if (pageOut) *pageOut = page;
        bool sent = false;
        return ExecLogon(page.url, page.urlSve, page.urlSvh, user, password, page.reqkey, page.version, sent, err);
    }

    ScopedAppData appData;
    ScopedTrustTestCa trust;
    ScopedNoEnvironmentProxy noProxy;
    SeamRecorder seams;
    FakePc pc{"pc-a"};
    ServiceProcess service{Options()};
};

}  // namespace

TEST_F(LogonServiceTest, SuccessHandsTheBrowserBackToTheService)
{
    const std::string version = Utf8(FetchLogonPage(service.baseUrl()).version);
    Register("taro", version);
    for (const std::string& base : {service.baseUrl(), service.tlsBaseUrl()}) {
        SCOPED_TRACE(base);
        seams.browserStarts.clear();
        LogonPage page;
        wxString err;
        ASSERT_TRUE(Logon(base, wxT("taro"), wxT("taro-pass1"), err, &page)) << Utf8(err);
        EXPECT_TRUE(err.empty());
        EXPECT_TRUE(seams.messages.empty());
        ASSERT_EQ(seams.browserStarts.size(), 1u);
        const wxString expected = wxString::FromUTF8(base) + page.urlSvh + wxT("?reqkey=") + page.reqkey +
                                  wxT("&toid=w.WRtnResult&cl=sa");
        EXPECT_EQ(seams.browserStarts[0].second, expected);
        // The service accepts the hand-back once: the logon is complete on its side.
        httplib::Client client(service.baseUrl());
        auto res = client.Get(Utf8(page.urlSvh + wxT("?reqkey=") + page.reqkey + wxT("&toid=w.WRtnResult&cl=sa")));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
    }
}

TEST_F(LogonServiceTest, RefusalsShowTheServiceMessageAndOpenNoBrowser)
{
    const std::string version = Utf8(FetchLogonPage(service.baseUrl()).version);
    Register("taro", version);
    struct Case {
        const char* name;
        const wchar_t* user;
        const wchar_t* password;
        const char* pcSeed;
    } cases[] = {
        {"wrong password", L"taro", L"taro-pass2", "pc-a"},
        {"unknown user", L"hanako", L"taro-pass1", "pc-a"},
        {"unregistered terminal", L"taro", L"taro-pass1", "pc-b"},
        {"terminal of another user", L"demo", L"demo-pass1", "pc-a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc.SetSeed(c.pcSeed);
        seams.browserStarts.clear();
        wxString err;
        EXPECT_FALSE(Logon(service.baseUrl(), c.user, c.password, err));
        EXPECT_FALSE(err.empty());
        // Shown as the service meant it: decoded, no HTML line breaks, no kind prefix.
        EXPECT_EQ(err.Find(wxT('%')), wxNOT_FOUND) << Utf8(err);
        EXPECT_EQ(err.Find(wxT("<br")), wxNOT_FOUND) << Utf8(err);
        EXPECT_TRUE(seams.browserStarts.empty());
    }
}

// The service announces key version 2 while the PC is known under version 1:
// it answers "P" with 1, the logon settles there, and steps C and D leave the
// service knowing the PC under version 2, so the next logon needs no "P".
TEST_F(LogonServiceTest, NewerPageVersionMovesTheTerminal)
{
    service.admin({"set-key-version", "2"});
    Register("taro", "1");
    const WinIdRecord v2 = pc.Identify(wxT("2"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        seams.browserStarts.clear();
        wxString err;
        LogonPage page;
        ASSERT_TRUE(Logon(service.baseUrl(), wxT("taro"), wxT("taro-pass1"), err, &page)) << Utf8(err);
        EXPECT_EQ(page.version, wxT("2"));
        EXPECT_EQ(seams.browserStarts.size(), 1u);
        const std::string terminals = service.admin({"terminals", "taro"});
        EXPECT_NE(terminals.find("2 " + Utf8(v2.pcid1)), std::string::npos) << terminals;
    }
}
