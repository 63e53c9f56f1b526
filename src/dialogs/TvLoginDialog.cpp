/*
 * Runs the login window and opens the dialogs reached from its links. PrepareDialog comes first:
 * it turns the service's reply into ldp, which decides the visible rows and supplies the addresses
 * and keys for later requests. The button and the Enter key in the password box both lead to
 * Login, which saves the settings and ends the program on success. Three link handlers share one
 * pattern: fetch the data under a guard, then show either a message or a modal dialog.
 * exchangeRunning_ is common to all those requests, and the initial-setting link hands ldp to the
 * wizard instead.
 */
#include "dialogs/TvLoginDialog.h"
#include "dialogs/HandBackEnd.h"

#include "base/Scaling.h"
#include "base/Settings.h"
#include "dialogs/SettingsNotice.h"
#include "base/Trace.h"
#include "dialogs/ExchangeGuard.h"
#include "dialogs/KeyboardAccess.h"
#include "dialogs/TvPasswordChangeDialog.h"
#include "dialogs/TvReissuePasswordDialog.h"
#include "dialogs/TvInitialSetting3Dialog.h"
#include "dialogs/TvAccountSettingDialog.h"
#include "exchanges/AccountSetting.h"
#include "dialogs/SingleLineInput.h"
#include "exchanges/Logon.h"
#include "exchanges/PasswordChange.h"
#include "exchanges/PasswordReissue.h"
#include "exchanges/Transition.h"
#include "platform/Seams.h"
#include "transport/JsonReply.h"
#include "transport/Messages.h"

namespace Tolvane {

namespace {

// Shows or hides a label with its link, enabling them alike, so a hidden row
// cannot be reached from the keyboard either.
void ShowRow(wxWindow* label, wxWindow* link, bool show)
{
    label->Enable(show);
    label->Show(show);
    link->Enable(show);
    link->Show(show);
}

}  // namespace

// Overwrites each field it handles, so a second call with a new reply leaves no old value in them.
// The optional features pass false as their fallback, which keeps a link hidden unless the reply
// turns it on.
void FillLoginDialogParam(TvLoginDialogParam& param, const wxString& url, const wxString& redirectedUrl,
                          const picojson::value& json)
{
    param.url = url;
    param.redirectedUrl = redirectedUrl;
    param.type = SafeGetWxStringFromJsonObject(json, wxT("type"));
    param.ssoEnable = SafeGetBoolFromJsonObject(json, wxT("sso_enable"), false);
    param.reissuepwdEnable = SafeGetBoolFromJsonObject(json, wxT("reissuepwd_enable"), false);
    param.pwdChangeEnable = SafeGetBoolFromJsonObject(json, wxT("pwd_change_enable"), false);
    param.viewpcinfoEnable = SafeGetBoolFromJsonObject(json, wxT("viewpcinfo_enable"), false);
    param.urlSvh = SafeGetWxStringFromJsonObject(json, wxT("url/svh"));
    param.urlSve = SafeGetWxStringFromJsonObject(json, wxT("url/sve"));
    param.userconfig = SafeGetWxStringFromJsonObject(json, wxT("userconfig"));
    param.reqkey = SafeGetWxStringFromJsonObject(json, wxT("reqkey"));
    // This flag is read as a number, unlike the booleans above: 0 gives false, and 1 or another
    // non-zero value gives true.
    param.saveUserinfoEnable = SafeGetIntFromJsonObject(json, wxT("saveUserinfoEnable"), 0) != 0;
    param.keyVersion = SafeGetWxStringFromJsonObject(json, wxT("version"));
}

TvLoginDialog::TvLoginDialog(wxWindow* parent) : TvLoginDialogDef(parent, wxID_ANY, wxEmptyString)
{
    ldp = TvLoginDialogParam();
    ZoomWindowByPPI(this, false);
    // Hidden once here; PrepareDialog sets the other rows from the reply but leaves this one
    // alone.
    ShowRow(m_stViewPcInfo, m_hlViewPcInfo, false);
    m_bbJP->Hide();
    m_bbEN->Hide();
    m_chkStoreUserInfo->SetLabel(wxT("ユーザIDを保存"));
    Layout();
    // The user ID is remembered in the settings file: no line break may reach it.
    KeepSingleLine(m_txtUserID, m_txtUserID);
    NameForScreenReaders(this, wxT("ログイン"));
}

TvLoginDialog::~TvLoginDialog() = default;

void TvLoginDialog::PrepareStruct(const wxString& url, const wxString& redirectedUrl,
                                  const picojson::value& json)
{
    FillLoginDialogParam(ldp, url, redirectedUrl, json);
    TV_TRACE("url = %s, redirectedUrl = %s, urlSve = %s, urlSvh = %s, version = %s", ldp.url,
             ldp.redirectedUrl, ldp.urlSve, ldp.urlSvh, ldp.keyVersion);
}

bool TvLoginDialog::PrepareDialog(const wxString& url, const wxString& redirectedUrl,
                                  const picojson::value& json)
{
    PrepareStruct(url, redirectedUrl, json);
    json_ = json;
    // A local copy, enough for reading; Login takes a reference instead because it changes the
    // settings.
    const TvProgSettings settings = GetTvProgSettings(1);

    // The three optional rows follow the flags in ldp, so PrepareStruct has to run before this
    // point.
    ShowRow(m_stChangePassword, m_hlChangePassword, ldp.pwdChangeEnable);
    ShowRow(m_stAccountSetting, m_hlAccountSetting, ldp.ssoEnable);
    ShowRow(m_stForgotPassword, m_hlForgotPassword, ldp.reissuepwdEnable);
    m_chkStoreUserInfo->Enable(ldp.saveUserinfoEnable);
    m_chkStoreUserInfo->Show(ldp.saveUserinfoEnable);
    ShowRow(m_stInitialSetting, m_hlInitialSetting, true);
    // Hidden controls give up their space in a sizer only when the layout is worked out again.
    Layout();

    // The user ID box is the starting point, and the focus moves on only when that box is filled
    // from the settings. With a stored ID of user01 typing starts in the password box; with an
    // empty one it stays here.
    m_txtUserID->SetFocus();
    if (ldp.saveUserinfoEnable) {
        m_chkStoreUserInfo->SetValue(settings.saveUserInfo);
        // ChangeValue sets the text without sending wxEVT_TEXT, which SetValue would do.
        m_txtUserID->ChangeValue(settings.defaultUserId);
        if (!settings.defaultUserId.empty()) m_txtPassword->SetFocus();
    }
    TV_TRACE("pwdChange = %d, sso = %d, reissuepwd = %d, saveUserinfo = %d", ldp.pwdChangeEnable,
             ldp.ssoEnable, ldp.reissuepwdEnable, ldp.saveUserinfoEnable);
    return true;
}

void TvLoginDialog::m_bbJPOnButtonClick(wxCommandEvent&) {}

void TvLoginDialog::m_bbENOnButtonClick(wxCommandEvent&) {}

void TvLoginDialog::m_txtUserIDOnTextEnter(wxCommandEvent&)
{
    m_txtPassword->SetFocus();
}

void TvLoginDialog::m_txtPasswordOnTextEnter(wxCommandEvent&)
{
    Login();
}

void TvLoginDialog::m_btnLoginOnButtonClick(wxCommandEvent&)
{
    Login();
}

// Reads both boxes afresh at each attempt, so a corrected entry is used after a refusal. Empty
// boxes are not stopped here; they are passed on to ExecLogon.
void TvLoginDialog::Login()
{
    // Declared before the guard, so it is destroyed after it: the guard has finished with the
    // login button by then.
    FocusKeeper focus({m_txtUserID, m_txtPassword});
    ExchangeGuard guard(exchangeRunning_, {m_btnLogin});
    if (!guard) return;
    const wxString userId = m_txtUserID->GetValue();
    const wxString password = m_txtPassword->GetValue();
    TV_TRACE("userId = %s", userId);

    bool requestSent = false;
    wxString errMsg;
    if (ExecLogon(ldp.redirectedUrl, ldp.urlSve, ldp.urlSvh, userId, password, ldp.reqkey, ldp.keyVersion,
                  requestSent, errMsg)) {
        // The reference matters: the assignments below must reach the settings object itself, not
        // a copy. They happen only after a successful logon, so a mistyped ID is not remembered.
        TvProgSettings& settings = GetTvProgSettings(0);
        settings.saveUserInfo = m_chkStoreUserInfo->GetValue();
        // Clearing the box also forgets an ID stored earlier. Ticked with user01 stores user01;
        // unticked stores an empty string.
        settings.defaultUserId = settings.saveUserInfo ? userId : wxString();
        // Has to come before EndAfterHandBack, which ends the program.
        SaveSettingsBeforeEnd();
        EndAfterHandBack(this);
        return;
    }
    TV_TRACE("logon failed, requestSent = %d", requestSent);
    if (!errMsg.empty()) ShowTolvaneMessage(errMsg);
    focus.Refused(errMsg);
}

void TvLoginDialog::m_hlChangePasswordOnHyperlink(wxHyperlinkEvent&)
{
    FocusKeeper focus;
    focus.ReturnHere();
    picojson::value screen;
    wxString messageId;
    wxString message;
    bool prepared = false;
    {
        // The inner block limits the guard to the request. It is gone before a message or the next
        // dialog opens, while the focus keeper above lasts until the handler returns.
        ExchangeGuard guard(exchangeRunning_, {m_btnLogin, m_hlChangePassword});
        if (!guard) return;
        prepared = PreparePassChange(this, ldp.redirectedUrl, ldp.urlSve, screen, messageId, message);
    }
    if (!prepared) {
        if (!message.empty()) ShowTolvaneMessage(message);
        return;
    }
    // Created on the heap and released with Destroy() below, which also runs when PrepareDialog
    // returns false and the dialog was not shown.
    auto* dialog = new TvPasswordChangeDialog(this);
    if (dialog->PrepareDialog(ldp.url, ldp.redirectedUrl, screen)) dialog->ShowModal();
    dialog->Destroy();
}

// The account-work dialog behind this link is built separately; until it
// exists the link leads nowhere.
void TvLoginDialog::m_hlAccountSettingOnHyperlink(wxHyperlinkEvent&)
{
    FocusKeeper focus;
    focus.ReturnHere();
    TV_TRACE("userconfig = %s", ldp.userconfig);
    picojson::value json;
    wxString messageId;
    wxString message;
    bool prepared = false;
    {
        ExchangeGuard guard(exchangeRunning_, {m_btnLogin, m_hlAccountSetting});
        if (!guard) return;
        // Unlike the other two requests, this one needs only the userconfig value from the reply,
        // with no parent window or service address.
        prepared = PrepareAccountSetting(ldp.userconfig, json, messageId, message);
    }
    if (!prepared) {
        if (!message.empty()) ShowTolvaneMessage(message);
        return;
    }
    auto* dialog = new TvAccountSettingDialog(this);
    if (dialog->PrepareDialog(ldp.url, ldp.redirectedUrl, json, false)) dialog->ShowModal();
    dialog->Destroy();
}

void TvLoginDialog::m_hlForgotPasswordOnHyperlink(wxHyperlinkEvent&)
{
    FocusKeeper focus;
    focus.ReturnHere();
    picojson::value screen;
    wxString messageId;
    wxString message;
    bool prepared = false;
    {
        // Passing the same exchangeRunning_ as the login and the other links ties these requests
        // to one flag; the list names the controls this request concerns.
        ExchangeGuard guard(exchangeRunning_, {m_btnLogin, m_hlForgotPassword});
        if (!guard) return;
        prepared = PrepareRepass(this, ldp.redirectedUrl, ldp.urlSve, screen, messageId, message);
    }
    if (!prepared) {
        if (!message.empty()) ShowTolvaneMessage(message);
        return;
    }
    // Opens the first page of the reissue with the screen data just fetched; the handler waits in
    // ShowModal until that page ends.
    auto* dialog = new TvReissuePassword1Dialog(this);
    if (dialog->PrepareDialog(ldp.url, ldp.redirectedUrl, screen)) dialog->ShowModal();
    dialog->Destroy();
}

void TvLoginDialog::m_hlViewPcInfoOnHyperlink(wxHyperlinkEvent&) {}

void TvLoginDialog::m_hlInitialSettingOnHyperlink(wxHyperlinkEvent&)
{
    FocusKeeper focus;
    focus.ReturnHere();
    // No guard is taken here, since the second and third pages guard their own requests with their
    // own flags. The call blocks while the pages run, and ldp is only read, so the login window
    // can be used again after a page is closed.
    RunInitialSettingWizard(this, ldp);
}

}  // namespace Tolvane
