// Password change and reissue against the real tolvane-service: the screens
// it hands out, its policy, its mail and its one-time link, and the logon
// that follows.
#include "exchanges/Logon.h"
#include "exchanges/PasswordChange.h"
#include "exchanges/PasswordReissue.h"
#include "exchanges/Transition.h"

#include "LogonFixture.h"
#include "support/ServiceProcess.h"
#include "transport/JsonReply.h"

#include <gtest/gtest.h>

#include <regex>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

class PasswordService : public ::testing::Test {
protected:
    static ServiceProcess::Options Options()
    {
        ServiceProcess::Options o;
        o.demo = true;
        return o;
    }
    void SetUp() override
    {
        version = Utf8(FetchLogonPage(service.baseUrl()).version);
        const WinIdRecord r = pc.Identify(wxString::FromUTF8(version));
        int status = -1;
        service.admin({"register-terminal", "taro", version, Utf8(r.pcid1), Utf8(r.pcid2)}, &status);
        ASSERT_EQ(status, 0);
        service.admin({"set-password-policy", "8,16,1,1,0"}, &status);
        ASSERT_EQ(status, 0);
    }
    bool Logon(const wxString& password, wxString& err)
    {
        const LogonPage page = FetchLogonPage(service.baseUrl());
        bool sent = false;
        return ExecLogon(page.url, page.urlSve, page.urlSvh, wxT("taro"), password, page.reqkey, page.version, sent,
                         err);
    }
    static wxString Field(const picojson::value& json, const char* key)
    {
        return SafeGetWxStringFromJsonObject(json, wxString::FromUTF8(key));
    }
    // The newest reissue address in the service's outbox.
    std::string MailedAddress()
    {
        const std::string outbox = service.admin({"outbox"});
        std::string last;
        std::smatch m;
        for (auto it = outbox.cbegin(); std::regex_search(it, outbox.cend(), m, std::regex(R"(http://\S+st=C&p=\S+)"));
             it = m.suffix().first)
            last = m.str(0);
        return last;
    }
    // Asks for the reissue mail from the logon page's link, as the login dialog does.
    bool RequestReissue(wxString& err)
    {
        const LogonPage page = FetchLogonPage(service.baseUrl());
        picojson::value screen;
        wxString messageId, message;
        EXPECT_TRUE(PrepareRepass(nullptr, page.url, page.urlSve, screen, messageId, message)) << Utf8(message);
        return ExecRepassB(page.url, Field(screen, "url/sve"), wxT("taro"), Field(screen, "version"), err);
    }

    ScopedAppData appData;
    ScopedNoEnvironmentProxy noProxy;
    SeamRecorder seams;
    FakePc pc{"pc-service"};
    ServiceProcess service{Options()};
    std::string version;
};

}  // namespace

TEST_F(PasswordService, ChangedPasswordIsTheOneTheNextLogonNeeds)
{
    const LogonPage page = FetchLogonPage(service.baseUrl());
    picojson::value screen;
    wxString messageId, message;
    ASSERT_TRUE(PreparePassChange(nullptr, page.url, page.urlSve, screen, messageId, message)) << Utf8(message);
    auto change = [&](const wxString& oldPw, const wxString& newPw, wxString& err) {
        return ExecPassChange(Field(screen, "url/sve"), Field(screen, "reqkey"), Field(screen, "chk"),
                              Field(screen, "tourl"), Field(screen, "version"), wxT("taro"), oldPw, newPw, newPw, err);
    };
    wxString err;
    // The service's policy, as set, refuses before anything is sent.
    EXPECT_FALSE(change(wxT("taro-pass1"), wxT("short1"), err));
    EXPECT_EQ(err, wxT("M:パスワードの長さは 8 文字以上必要です。"));
    // A wrong old password: the service's own refusal.
    err.clear();
    EXPECT_FALSE(change(wxT("wrong-pass1"), wxT("brand-new-2"), err));
    EXPECT_FALSE(err.empty());
    EXPECT_TRUE(seams.browserStarts.empty());

    err.clear();
    ASSERT_TRUE(change(wxT("taro-pass1"), wxT("brand-new-2"), err)) << Utf8(err);
    ASSERT_EQ(seams.browserStarts.size(), 1u);
    EXPECT_EQ(seams.browserStarts[0].second, Field(screen, "tourl"));
    EXPECT_FALSE(Field(screen, "tourl").empty());

    err.clear();
    EXPECT_FALSE(Logon(wxT("taro-pass1"), err));
    EXPECT_FALSE(err.empty());
    err.clear();
    EXPECT_TRUE(Logon(wxT("brand-new-2"), err)) << Utf8(err);
}

// An address with a character outside ASCII, as the service sends it: its
// JSON is ASCII, the character percent-encoded as UTF-8, so the client reads
// and hands on exactly what was sent, never its UTF-8 bytes read as CP932.
TEST_F(PasswordService, AServiceSentAddressReachesTheBrowserAsSent)
{
    const std::string base = service.baseUrl();
    int status = -1;
    service.admin({"fault-forge", "tourl", base + "/tolvane/svh?toid=w.WCgpsDone&x=\u202E\u5024"}, &status);
    ASSERT_EQ(status, 0);
    const LogonPage page = FetchLogonPage(base);
    picojson::value screen;
    wxString messageId, message;
    ASSERT_TRUE(PreparePassChange(nullptr, page.url, page.urlSve, screen, messageId, message)) << Utf8(message);
    EXPECT_EQ(Utf8(Field(screen, "tourl")), base + "/tolvane/svh?toid=w.WCgpsDone&x=%e2%80%ae%e5%80%a4");

    wxString err;
    ASSERT_TRUE(ExecPassChange(Field(screen, "url/sve"), Field(screen, "reqkey"), Field(screen, "chk"),
                               Field(screen, "tourl"), Field(screen, "version"), wxT("taro"), wxT("taro-pass1"),
                               wxT("brand-new-2"), wxT("brand-new-2"), err))
        << Utf8(err);
    ASSERT_EQ(seams.browserStarts.size(), 1u);
    EXPECT_EQ(Utf8(seams.browserStarts[0].second), base + "/tolvane/svh?toid=w.WCgpsDone&x=%e2%80%ae%e5%80%a4");
}

TEST_F(PasswordService, ReissueFromAnUnknownPcIsRefusedWithTheServicesMessage)
{
    pc.SetSeed("someone-elses-pc");
    const std::string mailsBefore = service.admin({"outbox"});
    wxString err;
    EXPECT_FALSE(RequestReissue(err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(service.admin({"outbox"}), mailsBefore);  // no mail went out
}

TEST_F(PasswordService, ReissueAcrossTheMailedLinkSetsTheNextLogonsPassword)
{
    wxString err;
    ASSERT_TRUE(RequestReissue(err)) << Utf8(err);
    ASSERT_EQ(seams.messages.size(), 1u);  // the service's word that the mail is on its way
    const std::string link = MailedAddress();
    ASSERT_FALSE(link.empty());

    // The mailed address, opened as the main window opens any address.
    picojson::value json;
    wxString messageId, message, redirected;
    int pageKind = 0;
    ASSERT_EQ(TransitionByTargetSite(nullptr, wxString::FromUTF8(link), json, messageId, message, pageKind, redirected),
              2) << Utf8(message);
    ASSERT_EQ(pageKind, PageKindReissuePassword2);
    auto reissue = [&](const wxString& newPw, bool& sent, wxString& e) {
        return ExecRepassDE(Field(json, "url/sve"), wxT("taro"), newPw, newPw, Field(json, "chk"), Field(json, "p"),
                            Field(json, "version"), sent, e);
    };
    bool sent = false;
    err.clear();
    EXPECT_FALSE(reissue(wxT("abcdefghij"), sent, err));
    EXPECT_EQ(err, wxT("M:パスワードに、数字は 1 文字以上必要です。"));
    EXPECT_FALSE(sent);

    err.clear();
    ASSERT_TRUE(reissue(wxT("reissued-9"), sent, err)) << Utf8(err);
    EXPECT_TRUE(sent);
    ASSERT_EQ(seams.browserStarts.size(), 1u);
    EXPECT_EQ(seams.browserStarts[0].second, Field(json, "url/sve") + wxT("?toid=w.WReissuePwd&st=F"));

    // The link works once.
    sent = false;
    err.clear();
    EXPECT_FALSE(reissue(wxT("another-one-3"), sent, err));
    EXPECT_TRUE(sent);
    EXPECT_FALSE(err.empty());

    err.clear();
    EXPECT_FALSE(Logon(wxT("taro-pass1"), err));
    err.clear();
    EXPECT_TRUE(Logon(wxT("reissued-9"), err)) << Utf8(err);
}
