// The login dialog against the real tolvane-service: a refused logon shows the
// service's message and leaves the dialog as it was; a successful one writes
// the remembered user ID and ends the program with 0. The other ends after a
// finished exchange save what the settings still owe, as the logon does.
#include "dialogs/TvAccountSettingDialog.h"
#include "dialogs/TvLoginDialog.h"
#include "dialogs/TvReissuePasswordDialog.h"
#include "dialogs/TvTerminalRegistrationDialog.h"

#include "../../integration/logon/LogonFixture.h"
#include "base/Settings.h"
#include "base/SettingsSave.h"
#include "exchanges/PasswordReissue.h"
#include "support/ServiceProcess.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

void Press(wxButton* button)
{
    wxCommandEvent e(wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(e);
}

class ServiceLoginProbe : public TvLoginDialog {
public:
    using TvLoginDialog::TvLoginDialog;
    using TvLoginDialogDef::m_btnLogin;
    using TvLoginDialogDef::m_chkStoreUserInfo;
    using TvLoginDialogDef::m_txtPassword;
    using TvLoginDialogDef::m_txtUserID;
    void Click() { Press(m_btnLogin); }
};

class ReissueMailProbe : public TvReissuePassword1Dialog {
public:
    using TvReissuePassword1Dialog::TvReissuePassword1Dialog;
    using TvReissuePassword1DialogDef::m_btnSendMail;
    using TvReissuePassword1DialogDef::m_txtUserID;
};

class AccountProbe : public TvAccountSettingDialog {
public:
    using TvAccountSettingDialog::TvAccountSettingDialog;
    using TvAccountSettingDialogDef::m_btnLogin;
    using TvAccountSettingDialogDef::m_txtPassword;
    using TvAccountSettingDialogDef::m_txtUserID;
};

class RegistrationProbe : public TvTerminalRegistrationDialog {
public:
    using TvTerminalRegistrationDialog::TvTerminalRegistrationDialog;
    using TvTerminalRegistrationDialogDef::m_btnRegistration;
    using TvTerminalRegistrationDialogDef::m_txtPassword;
    using TvTerminalRegistrationDialogDef::m_txtUserID;
};

/// Shows the dialog, types taro's user ID and password and presses `button`.
template <class Probe>
wxDialog* SignAsTaro(Probe* d, wxButton* button)
{
    d->Show();
    d->m_txtUserID->ChangeValue(wxT("taro"));
    d->m_txtPassword->ChangeValue(wxT("taro-pass1"));
    Press(button);
    return d;
}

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

    /// The dialog opened over settings that remember someone else, the seams' record cleared.
    std::unique_ptr<ServiceLoginProbe, Destroyer> OpenOverSomeoneElse()
    {
        TvProgSettings old;
        old.saveUserInfo = true;
        old.defaultUserId = wxT("someone-else");
        EXPECT_TRUE(WriteTvProgSettings(old));
        auto d = Open();
        seams.endStatuses.clear();
        seams.browserStarts.clear();
        seams.messages.clear();
        return d;
    }
    /// Logs on as taro, the ticked choice of remembering the user ID given.
    static void LogOnAsTaro(ServiceLoginProbe& d, bool remember)
    {
        d.m_txtUserID->ChangeValue(wxT("taro"));
        d.m_txtPassword->ChangeValue(wxT("taro-pass1"));
        d.m_chkStoreUserInfo->SetValue(remember);
        d.Click();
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
        auto d = OpenOverSomeoneElse();
        LogOnAsTaro(*d, c.ticked);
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

// The save right before the client ends is its last: it waits longer for a
// lock another program holds, says nothing once it could save, and never
// promises a later save that will not come.
TEST_F(LoginDialogServiceTest, SuccessWaitsLongerForALockedFileAndPromisesNoLaterSave)
{
    const struct {
        const char* name;
        int releaseAfterMs;  // < 0: held until after the logon
        const wchar_t* stored;
        bool told;
    } cases[] = {
        {"freed after longer than a usual save waits", 5000, L"taro", false},
        {"held past the last wait", -1, L"someone-else", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = OpenOverSomeoneElse();
        const int fd = open(appData.settingsFile().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        std::thread release;
        if (c.releaseAfterMs >= 0) {
            release = std::thread([fd, &c] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.releaseAfterMs));
                close(fd);
            });
        }
        LogOnAsTaro(*d, true);
        if (release.joinable()) release.join();
        else close(fd);

        ASSERT_EQ(seams.endStatuses.size(), 1u);
        EXPECT_EQ(seams.endStatuses[0], 0);
        TvProgSettings after;
        ASSERT_TRUE(ReadTvProgSettings(after));
        EXPECT_EQ(after.defaultUserId, wxString(c.stored));
        ASSERT_EQ(seams.messages.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_TRUE(seams.messages[0].text.Contains(wxT("保存できなかった変更は失われます。"))) << seams.messages[0].text;
            EXPECT_FALSE(seams.messages[0].text.Contains(wxT("次に保存"))) << seams.messages[0].text;
        }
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

// Each end of the client after a finished exchange other than the logon
// dialog's (the reissue mail asked for, the account page's logon, a terminal
// registered): a change an earlier save had to keep back (the file's lock held
// by another program) is saved first, silently, not lost with the process.
TEST_F(LoginDialogServiceTest, EveryEndAfterAFinishedExchangeSavesAKeptChange)
{
    const std::string base = service->baseUrl();
    struct Case {
        const char* name;
        std::function<wxDialog*()> finish;  // opens the dialog and finishes its exchange
    };
    const Case cases[] = {
        {"the reissue mail",
         [&] {
             const LogonPage page = FetchLogonPage(base);
             picojson::value screen;
             wxString messageId, message;
             EXPECT_TRUE(PrepareRepass(nullptr, page.url, page.urlSve, screen, messageId, message)) << Utf8(message);
             auto* d = new ReissueMailProbe(nullptr);
             d->PrepareDialog(page.url, page.url, screen);
             d->Show();
             d->m_txtUserID->ChangeValue(wxT("taro"));
             Press(d->m_btnSendMail);
             return d;
         }},
        {"the account page's logon",
         [&] {
             const LogonPage page = FetchLogonPage(base, "/tolvane/svh?toid=account");
             auto* d = new AccountProbe(nullptr);
             d->PrepareDialog(page.url, page.url, page.json, true);
             return SignAsTaro(d, d->m_btnLogin);
         }},
        {"a terminal registered",
         [&] {
             const LogonPage page = FetchLogonPage(base, "/tolvane/svh?toid=m.MSetpcPage");
             auto* d = new RegistrationProbe(nullptr);
             d->PrepareDialog(page.url, page.url, page.json);
             return SignAsTaro(d, d->m_btnRegistration);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteTvProgSettings(TvProgSettings()));
        GetTvProgSettings(1);
        const int fd = open(appData.settingsFile().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        GetTvProgSettings(0).histories.push_back(wxT("http://kept.example/"));
        ASSERT_EQ(SaveTvProgSettings(0), SettingsSaveResult::Busy);
        close(fd);
        seams.messages.clear();
        seams.endStatuses.clear();

        std::unique_ptr<wxDialog, Destroyer> d(c.finish());

        EXPECT_EQ(seams.endStatuses, std::vector<int>{0});
        TvProgSettings after;
        ASSERT_TRUE(ReadTvProgSettings(after));
        EXPECT_EQ(after.histories, StringList{wxT("http://kept.example/")});
        for (const auto& m : seams.messages) EXPECT_FALSE(m.text.Contains(wxT("設定ファイル"))) << m.text;
    }
}
