// The login dialog against the real tolvane-service: a refused logon shows the
// service's message and leaves the dialog as it was; a successful one writes
// the remembered user ID and ends the program with 0.
#include "dialogs/TvLoginDialog.h"

#include "../../integration/logon/LogonFixture.h"
#include "base/Settings.h"
#include "support/ServiceProcess.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <memory>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

class ServiceLoginProbe : public TvLoginDialog {
public:
    using TvLoginDialog::TvLoginDialog;
    using TvLoginDialogDef::m_btnLogin;
    using TvLoginDialogDef::m_chkStoreUserInfo;
    using TvLoginDialogDef::m_txtPassword;
    using TvLoginDialogDef::m_txtUserID;
    void Click()
    {
        wxCommandEvent e(wxEVT_BUTTON, m_btnLogin->GetId());
        e.SetEventObject(m_btnLogin);
        m_btnLogin->GetEventHandler()->ProcessEvent(e);
    }
};

struct Destroyer {
    void operator()(wxWindow* w) const { w->Destroy(); }
};

class LoginDialogServiceTest : public ::testing::Test {
protected:
    LoginDialogServiceTest()
    {
        ServiceProcess::Options o;
        o.demo = true;
        service = std::make_unique<ServiceProcess>(o);
        const LogonPage page = FetchLogonPage(service->baseUrl());
        const WinIdRecord kv = pc.Identify(page.version);
        service->admin({"register-terminal", "taro", Utf8(page.version), Utf8(kv.pcid1), Utf8(kv.pcid2)});
    }
    std::unique_ptr<ServiceLoginProbe, Destroyer> Open()
    {
        const LogonPage page = FetchLogonPage(service->baseUrl());
        std::unique_ptr<ServiceLoginProbe, Destroyer> d(new ServiceLoginProbe(nullptr));
        d->PrepareDialog(page.url, page.url, page.json);
        d->Show();
        return d;
    }

    ScopedAppData appData;
    ScopedNoEnvironmentProxy noProxy;
    SeamRecorder seams;
    FakePc pc{"pc-dialog"};
    std::unique_ptr<ServiceProcess> service;
};

}  // namespace

TEST_F(LoginDialogServiceTest, RefusedLogonKeepsTheDialogAsTyped)
{
    struct Case {
        const char* name;
        const wchar_t* user;
        const wchar_t* password;
        const char* pcSeed;
    } cases[] = {
        {"wrong password", L"taro", L"taro-pass9", "pc-dialog"},
        {"unknown user", L"nobody", L"taro-pass1", "pc-dialog"},
        {"unregistered terminal", L"taro", L"taro-pass1", "pc-elsewhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc.SetSeed(c.pcSeed);
        auto d = Open();
        seams.messages.clear();
        d->m_txtUserID->ChangeValue(c.user);
        d->m_txtPassword->ChangeValue(c.password);
        d->Click();
        ASSERT_EQ(seams.messages.size(), 1u);
        // The service's own words, shown as a warning (no kind prefix).
        EXPECT_EQ(seams.messages[0].title, wxT("メッセージ"));
        EXPECT_TRUE(seams.messages[0].style & wxICON_EXCLAMATION);
        EXPECT_FALSE(seams.messages[0].text.empty());
        EXPECT_EQ(seams.messages[0].text.Find(wxT('%')), wxNOT_FOUND);
        EXPECT_TRUE(seams.endStatuses.empty());
        EXPECT_TRUE(seams.browserStarts.empty());
        EXPECT_EQ(d->m_txtUserID->GetValue(), wxString(c.user));
        EXPECT_EQ(d->m_txtPassword->GetValue(), wxString(c.password));
        EXPECT_TRUE(d->m_btnLogin->IsEnabled());
        EXPECT_TRUE(d->IsShown());
    }
}

TEST_F(LoginDialogServiceTest, SuccessWritesTheChoiceAndEndsWithZero)
{
    const struct {
        bool ticked;
        const wchar_t* stored;
    } cases[] = {{true, L"taro"}, {false, L""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticked);
        TvProgSettings old;
        old.saveUserInfo = true;
        old.defaultUserId = wxT("someone-else");
        ASSERT_TRUE(WriteTvProgSettings(old));
        auto d = Open();
        seams.endStatuses.clear();
        seams.browserStarts.clear();
        d->m_txtUserID->ChangeValue(wxT("taro"));
        d->m_txtPassword->ChangeValue(wxT("taro-pass1"));
        d->m_chkStoreUserInfo->SetValue(c.ticked);
        d->Click();
        ASSERT_EQ(seams.endStatuses.size(), 1u);
        EXPECT_EQ(seams.endStatuses[0], 0);
        EXPECT_EQ(seams.browserStarts.size(), 1u);
        EXPECT_TRUE(seams.messages.empty());
        TvProgSettings after;
        ASSERT_TRUE(ReadTvProgSettings(after));
        EXPECT_EQ(after.saveUserInfo, c.ticked);
        EXPECT_EQ(after.defaultUserId, wxString(c.stored));
    }
}

TEST_F(LoginDialogServiceTest, SuccessWithoutAnyBrowserKeepsTheClient)
{
    auto d = Open();
    seams.browserResult = false;
    d->m_txtUserID->ChangeValue(wxT("taro"));
    d->m_txtPassword->ChangeValue(wxT("taro-pass1"));
    d->Click();
    // The address is shown to be opened by hand, and nothing ends the program.
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_NE(seams.messages[0].text.Find(wxT("toid=w.WRtnResult")), wxNOT_FOUND);
    EXPECT_TRUE(seams.endStatuses.empty());
    EXPECT_FALSE(d->IsShown());
}
