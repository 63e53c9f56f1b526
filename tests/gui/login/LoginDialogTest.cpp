// The login dialog as a user meets it: which rows a logon page shows, what is
// filled in from the remembered settings, where the focus goes, and what Enter
// and the login button do when the logon cannot start.
#include "dialogs/TvLoginDialog.h"

#include "base/Settings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/msgdlg.h>

#include <memory>
#include <string>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Opens the dialog's controls to the test.
class LoginDialogProbe : public TvLoginDialog {
public:
    using TvLoginDialog::TvLoginDialog;
    using TvLoginDialogDef::m_bbEN;
    using TvLoginDialogDef::m_bbJP;
    using TvLoginDialogDef::m_btnLogin;
    using TvLoginDialogDef::m_chkStoreUserInfo;
    using TvLoginDialogDef::m_hlAccountSetting;
    using TvLoginDialogDef::m_hlChangePassword;
    using TvLoginDialogDef::m_hlForgotPassword;
    using TvLoginDialogDef::m_hlInitialSetting;
    using TvLoginDialogDef::m_hlViewPcInfo;
    using TvLoginDialogDef::m_stAccountSetting;
    using TvLoginDialogDef::m_stChangePassword;
    using TvLoginDialogDef::m_stForgotPassword;
    using TvLoginDialogDef::m_stInitialSetting;
    using TvLoginDialogDef::m_stViewPcInfo;
    using TvLoginDialogDef::m_txtPassword;
    using TvLoginDialogDef::m_txtUserID;
};

// Destroy is how wxWidgets frees a top-level window: the deletion can wait until events still
// queued for it are handled, where a plain delete would leave them pointing at freed memory.
struct DialogDeleter {
    void operator()(wxWindow* w) const { w->Destroy(); }
};
using DialogPtr = std::unique_ptr<LoginDialogProbe, DialogDeleter>;

// picojson::parse returns an empty string on success. A malformed text is recorded as a failure
// but does not stop the caller, which goes on with whatever was parsed.
picojson::value Json(const std::string& text)
{
    picojson::value v;
    std::string err = picojson::parse(v, text);
    EXPECT_TRUE(err.empty()) << err;
    return v;
}

// Runs pending events so that showing a window or moving the focus has taken effect before a test
// looks at it. One pass can queue further events, hence the twenty rounds. It does not sleep or
// wait for something still to come.
void Settle()
{
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
}

// A prepared, shown (not modal) dialog, with a temporary settings folder.
class LoginDialogTest : public ::testing::Test {
protected:
    // The page's flags are applied before the window is shown, and Settle lets the focus arrive
    // before the caller asks for it. A failed preparation is only recorded, so a dialog comes back
    // even then. The returned pointer owns it.
    DialogPtr Open(const std::string& json)
    {
        DialogPtr d(new LoginDialogProbe(nullptr));
        EXPECT_TRUE(d->PrepareDialog(wxT("http://site.test/app"), wxT("http://svc.test/tolvane/svh?toid=login"),
                                     Json(json)));
        d->Show();
        Settle();
        return d;
    }
    // Writes the settings file that the dialog is filled from, so call it before Open. On failure
    // ASSERT_TRUE leaves only this helper; the calling test continues.
    void Remember(bool save, const wxString& userId)
    {
        TvProgSettings s;
        s.saveUserInfo = save;
        s.defaultUserId = userId;
        ASSERT_TRUE(WriteTvProgSettings(s));
    }
    // Hands the event straight to the control's handlers, without real keyboard or mouse input.
    // ProcessEvent returns after they have run, so recorded messages can be checked at once. The
    // sender is set by hand because an event built here has none.
    void Press(wxWindow* w, wxEventType type)
    {
        wxCommandEvent e(type, w->GetId());
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    }

    // GoogleTest builds a fresh fixture for each test, so recorded messages do not pass from one
    // test to the next. They do pass between the cases of one test, which loop inside a single
    // fixture.
    ScopedAppData appData;
    SeamRecorder seams;
};

}  // namespace

TEST_F(LoginDialogTest, RowsFollowThePageFlags)
{
    struct Case {
        const char* json;
        bool changePassword, accountSetting, forgotPassword, storeUserInfo;
    } cases[] = {
        {R"({"pwd_change_enable":false,"sso_enable":true})", false, true, false, false},
        {R"({"pwd_change_enable":true,"sso_enable":false,"reissuepwd_enable":true,"saveUserinfoEnable":1})",
         true, false, true, true},
        // A string counts only when it is exactly "true".
        {R"({"pwd_change_enable":"true","sso_enable":"True","reissuepwd_enable":"1"})", true, false, false, false},
        // Only a JSON number other than 0 shows the check box; it is truncated toward zero.
        {R"({"saveUserinfoEnable":"1"})", false, false, false, false},
        {R"({"saveUserinfoEnable":true})", false, false, false, false},
        {R"({"saveUserinfoEnable":0.5})", false, false, false, false},
        {R"({"saveUserinfoEnable":-2.5})", false, false, false, true},
        {R"({})", false, false, false, false},
    };
    // Each case gets a dialog of its own, destroyed at the end of the round. For the check box,
    // 0.5 is cut to 0 and hides it, while -2.5 is cut to -2 and shows it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        DialogPtr d = Open(c.json);
        EXPECT_EQ(d->m_stChangePassword->IsShown(), c.changePassword);
        EXPECT_EQ(d->m_hlChangePassword->IsShown(), c.changePassword);
        // A hidden link must be disabled too, so both states are compared with the same flag.
        EXPECT_EQ(d->m_hlChangePassword->IsEnabled(), c.changePassword);
        EXPECT_EQ(d->m_stAccountSetting->IsShown(), c.accountSetting);
        EXPECT_EQ(d->m_hlAccountSetting->IsShown(), c.accountSetting);
        EXPECT_EQ(d->m_stForgotPassword->IsShown(), c.forgotPassword);
        EXPECT_EQ(d->m_hlForgotPassword->IsShown(), c.forgotPassword);
        EXPECT_EQ(d->m_chkStoreUserInfo->IsShown(), c.storeUserInfo);
        EXPECT_EQ(d->m_chkStoreUserInfo->IsEnabled(), c.storeUserInfo);
        // Always there, whatever the page says.
        EXPECT_TRUE(d->m_stInitialSetting->IsShown());
        EXPECT_TRUE(d->m_hlInitialSetting->IsShown());
        // Never there.
        EXPECT_FALSE(d->m_stViewPcInfo->IsShown());
        EXPECT_FALSE(d->m_hlViewPcInfo->IsShown());
        EXPECT_FALSE(d->m_bbJP->IsShown());
        EXPECT_FALSE(d->m_bbEN->IsShown());
    }
}

TEST_F(LoginDialogTest, FixedTextsAndLayout)
{
    DialogPtr d = Open("{}");
    EXPECT_EQ(d->GetTitle(), wxString());
    EXPECT_EQ(d->m_chkStoreUserInfo->GetLabel(), wxT("ユーザIDを保存"));
    EXPECT_FALSE(d->m_chkStoreUserInfo->GetValue());
    EXPECT_EQ(d->m_btnLogin->GetLabel(), wxT("ログイン"));
    EXPECT_EQ(d->m_hlInitialSetting->GetLabel(), wxT("こちら"));
    EXPECT_EQ(d->m_stInitialSetting->GetLabel(), wxT("初期設定（端末登録）は"));
    EXPECT_TRUE(d->m_txtPassword->HasFlag(wxTE_PASSWORD));
    EXPECT_FALSE(d->m_txtUserID->HasFlag(wxTE_PASSWORD));
    EXPECT_EQ(d->GetSize(), wxSize(420, 290));  // the display runs at 96 pixels per inch
    // The input fields span the dialog's width and lie above the links and the button.
    EXPECT_GT(d->m_txtUserID->GetSize().x, 300);
    // Screen coordinates can be compared even if the controls have different parents; GetPosition
    // would be relative to each one's parent.
    EXPECT_LT(d->m_txtPassword->GetScreenPosition().y, d->m_btnLogin->GetScreenPosition().y);
    EXPECT_LT(d->m_txtUserID->GetScreenPosition().y, d->m_txtPassword->GetScreenPosition().y);
}

TEST_F(LoginDialogTest, PrepareStructCopiesThePageKeys)
{
    DialogPtr d(new LoginDialogProbe(nullptr));
    // The slash belongs to the key's name: "url/svh" is one flat key, and the nested "url" object
    // must not replace its value. The version is the JSON number 2 here and must arrive as the
    // text "2"; sso_enable is absent and must read as false.
    d->PrepareStruct(wxT("http://a/"), wxT("http://b/c"),
                     Json(R"({"type":"login","url/svh":"/t/svh","url/sve":"/t/sve;jsessionid=J1",
                              "userconfig":"/t/uc","reqkey":"RK","version":2,"viewpcinfo_enable":true,
                              "url":{"svh":"nested is not the flat key"}})"));
    const TvLoginDialogParam& p = d->GetParam();
    EXPECT_EQ(p.url, wxT("http://a/"));
    EXPECT_EQ(p.redirectedUrl, wxT("http://b/c"));
    EXPECT_EQ(p.type, wxT("login"));
    EXPECT_EQ(p.urlSvh, wxT("/t/svh"));
    EXPECT_EQ(p.urlSve, wxT("/t/sve;jsessionid=J1"));
    EXPECT_EQ(p.userconfig, wxT("/t/uc"));
    EXPECT_EQ(p.reqkey, wxT("RK"));
    EXPECT_EQ(p.keyVersion, wxT("2"));
    EXPECT_TRUE(p.viewpcinfoEnable);
    EXPECT_FALSE(p.ssoEnable);
    // p refers into the dialog, so nothing may read it from here on. The pointer gives up
    // ownership right after, or its deleter would call Destroy a second time.
    d->Destroy();
    d.release();
}

TEST_F(LoginDialogTest, RememberedUserIdAndFocus)
{
    // The focus starts in the password field only when a user ID was filled in. With saving on but
    // no ID stored, the box is ticked and the focus stays in the user ID. In the last row the
    // page's 0 overrides the stored "taro" and the stored tick.
    struct Case {
        const char* json;
        bool save;
        const wchar_t* remembered;
        const wchar_t* shownId;
        bool checked;
        bool focusInPassword;
    } cases[] = {
        {R"({"saveUserinfoEnable":1})", true, L"taro", L"taro", true, true},
        {R"({"saveUserinfoEnable":1})", false, L"", L"", false, false},
        {R"({"saveUserinfoEnable":1})", true, L"", L"", true, false},
        {R"({"saveUserinfoEnable":0})", true, L"taro", L"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.json) + (c.save ? " save" : " nosave"));
        Remember(c.save, c.remembered);
        DialogPtr d = Open(c.json);
        EXPECT_EQ(d->m_txtUserID->GetValue(), wxString(c.shownId));
        EXPECT_EQ(d->m_chkStoreUserInfo->GetValue(), c.checked);
        wxWindow* expected = c.focusInPassword ? static_cast<wxWindow*>(d->m_txtPassword) : d->m_txtUserID;
        EXPECT_EQ(wxWindow::FindFocus(), expected);
    }
}

TEST_F(LoginDialogTest, EnterInUserIdMovesToPassword)
{
    DialogPtr d = Open("{}");
    d->m_txtUserID->SetFocus();
    Settle();
    Press(d->m_txtUserID, wxEVT_TEXT_ENTER);
    Settle();
    EXPECT_EQ(wxWindow::FindFocus(), d->m_txtPassword);
    // Both fields are empty, so a logon attempt would have shown the missing user ID message; no
    // message means Enter only moved the focus.
    EXPECT_TRUE(seams.messages.empty());
}

// Enter in the password field and the button both run the logon; the input
// check refuses before anything is sent, the dialog keeps what was typed and
// the button is usable again.
TEST_F(LoginDialogTest, LogonRefusedBeforeSendingKeepsTheFields)
{
    // In the last row both fields are empty and only the user ID is reported: it is checked first
    // and the check stops there.
    struct Case {
        const wchar_t* userId;
        const wchar_t* password;
        bool byEnter;
        const wchar_t* message;
    } cases[] = {
        {L"", L"secret", true, L"ユーザIDが入力されていません。"},
        {L"taro", L"", false, L"パスワードが入力されていません。"},
        {L"", L"", false, L"ユーザIDが入力されていません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wxString(c.message).utf8_str().data());
        DialogPtr d = Open("{}");
        // The recorder lives for the whole test; without clearing, the second case would find two
        // messages and fail the count of one.
        seams.messages.clear();
        d->m_txtUserID->ChangeValue(c.userId);
        d->m_txtPassword->ChangeValue(c.password);
        if (c.byEnter) {
            Press(d->m_txtPassword, wxEVT_TEXT_ENTER);
        } else {
            Press(d->m_btnLogin, wxEVT_BUTTON);
        }
        ASSERT_EQ(seams.messages.size(), 1u);
        EXPECT_EQ(seams.messages[0].text, wxString(c.message));
        EXPECT_EQ(seams.messages[0].title, wxT("メッセージ"));
        EXPECT_TRUE(seams.endStatuses.empty());
        EXPECT_TRUE(seams.browserStarts.empty());
        EXPECT_EQ(d->m_txtUserID->GetValue(), wxString(c.userId));
        EXPECT_EQ(d->m_txtPassword->GetValue(), wxString(c.password));
        EXPECT_TRUE(d->m_btnLogin->IsEnabled());
    }
}
