/*
 * Runs the password change dialog: it keeps the change screen's parameters, sends the change and
 * closes on success. PrepareDialog must run before the change button is used, because the handler
 * takes the endpoint, request key and policy from `pcdp`, whose strings are empty until then. A
 * refused change leaves the dialog open for another try.
 */
#include "dialogs/TvPasswordChangeDialog.h"

#include "base/Scaling.h"
#include "base/Trace.h"
#include "dialogs/ExchangeGuard.h"
#include "dialogs/KeyboardAccess.h"
#include "exchanges/PasswordChange.h"
#include "transport/JsonReply.h"
#include "transport/Messages.h"

namespace Tolvane {

TvPasswordChangeDialog::TvPasswordChangeDialog(wxWindow* parent)
    : TvPasswordChangeDialogDef(parent, wxID_ANY, wxEmptyString)
{
    // The base constructor has already built the controls, so scaling, hiding and naming act on
    // the whole dialog.
    ZoomWindowByPPI(this, false);
    m_bbJP->Hide();
    m_bbEN->Hide();
    NameForScreenReaders(this, wxT("パスワード変更"));
}

TvPasswordChangeDialog::~TvPasswordChangeDialog() = default;

bool TvPasswordChangeDialog::PrepareDialog(const wxString& url, const wxString& redirectedUrl,
                                           const picojson::value& json)
{
    PrepareStruct(url, redirectedUrl, json);
    m_txtUserID->SetFocus();
    return true;
}

void TvPasswordChangeDialog::PrepareStruct(const wxString& url, const wxString& redirectedUrl,
                                           const picojson::value& json)
{
    pcdp.url = url;
    pcdp.redirectedUrl = redirectedUrl;
    pcdp.urlSvh = SafeGetWxStringFromJsonObject(json, wxT("url/svh"));
    pcdp.urlSve = SafeGetWxStringFromJsonObject(json, wxT("url/sve"));
    pcdp.chk = SafeGetWxStringFromJsonObject(json, wxT("chk"));
    pcdp.reqkey = SafeGetWxStringFromJsonObject(json, wxT("reqkey"));
    pcdp.tourl = SafeGetWxStringFromJsonObject(json, wxT("tourl"));
    pcdp.keyVersion = SafeGetWxStringFromJsonObject(json, wxT("version"));
    // The trace leaves out `chk` and `reqkey`.
    TV_TRACE("url = %s, urlSve = %s, tourl = %s, version = %s", pcdp.url, pcdp.urlSve, pcdp.tourl,
             pcdp.keyVersion);
}

// The JP and EN buttons are hidden, and these overrides do not skip, so the event would end here.
void TvPasswordChangeDialog::m_bbJPOnButtonClick(wxCommandEvent&) {}

void TvPasswordChangeDialog::m_bbENOnButtonClick(wxCommandEvent&) {}

void TvPasswordChangeDialog::m_btnChangeOnButtonClick(wxCommandEvent&)
{
    // Both objects last until the handler returns. They are destroyed in reverse order, so the
    // guard ends before the focus keeper.
    FocusKeeper focus({m_txtUserID, m_txtOldPassword, m_txtNewPassword, m_txtNewPassword2});
    ExchangeGuard guard(exchangeRunning_, {m_btnChange});
    // A guard that tests false means this click must not start an exchange, so nothing is read or
    // sent.
    if (!guard) return;
    const wxString userId = m_txtUserID->GetValue();
    TV_TRACE("userId = %s", userId);
    wxString errMsg;
    // Nothing is checked here, not even that the two new passwords match; the fields go to
    // ExecPassChange as typed.
    if (!ExecPassChange(pcdp.urlSve, pcdp.reqkey, pcdp.chk, pcdp.tourl, pcdp.keyVersion, userId,
                        m_txtOldPassword->GetValue(), m_txtNewPassword->GetValue(),
                        m_txtNewPassword2->GetValue(), errMsg)) {
        // A failure may come without a text. Then no message appears, but the focus keeper is
        // still told of the refusal.
        if (!errMsg.empty()) ShowTolvaneMessage(errMsg);
        focus.Refused(errMsg);
        return;
    }
    ShowTolvaneMessage(wxT("M:パスワードを変更しました。"));
    Close(true);
}

void TvPasswordChangeDialog::m_btnCloseOnButtonClick(wxCommandEvent&)
{
    Close(true);
}

}  // namespace Tolvane
