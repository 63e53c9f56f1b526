/*
 * Runs the two pages of the password reissue. Each page copies its screen's JSON into a parameter
 * record in PrepareDialog, and its action button then sends that record with the typed values
 * under a guard against a second exchange. Success saves the settings and ends the client, while
 * failure shows the message, if there is one, and keeps the page open. The second page also
 * removes its own address from the history once the request has gone out.
 */
#include "dialogs/TvReissuePasswordDialog.h"

#include "base/Scaling.h"
#include "base/Settings.h"
#include "base/Trace.h"
#include "dialogs/ExchangeGuard.h"
#include "dialogs/HandBackEnd.h"
#include "dialogs/KeyboardAccess.h"
#include "dialogs/SettingsNotice.h"
#include "exchanges/PasswordReissue.h"
#include "platform/Seams.h"
#include "transport/JsonReply.h"
#include "transport/Messages.h"

namespace Tolvane {

// Passes the work to ForgetSpentAddress. The second page calls it only when a reissue fails after
// sending; a successful one drops the address as part of its final save.
bool ForgetUsedReissueAddress(const wxString& url)
{
    return ForgetSpentAddress(url);
}

TvReissuePassword1Dialog::TvReissuePassword1Dialog(wxWindow* parent)
    : TvReissuePassword1DialogDef(parent, wxID_ANY, wxEmptyString)
{
    ZoomWindowByPPI(this, false);
    m_bbJP->Hide();
    m_bbEN->Hide();
    NameForScreenReaders(this, wxT("パスワード再発行"));
}

TvReissuePassword1Dialog::~TvReissuePassword1Dialog() = default;

bool TvReissuePassword1Dialog::PrepareDialog(const wxString& url, const wxString& redirectedUrl,
                                             const picojson::value& json)
{
    // The record must be filled before the send button is used, since the handler takes the
    // endpoint and key version from it.
    PrepareStruct(url, redirectedUrl, json);
    m_txtUserID->SetFocus();
    return true;
}

void TvReissuePassword1Dialog::PrepareStruct(const wxString& url, const wxString& redirectedUrl,
                                             const picojson::value& json)
{
    rp1dp.url = url;
    rp1dp.redirectedUrl = redirectedUrl;
    rp1dp.urlSvh = SafeGetWxStringFromJsonObject(json, wxT("url/svh"));
    rp1dp.urlSve = SafeGetWxStringFromJsonObject(json, wxT("url/sve"));
    rp1dp.keyVersion = SafeGetWxStringFromJsonObject(json, wxT("version"));
    TV_TRACE("url = %s, redirectedUrl = %s, urlSve = %s, version = %s", rp1dp.url, rp1dp.redirectedUrl,
             rp1dp.urlSve, rp1dp.keyVersion);
}

// The language buttons are hidden on this page, so these overrides have nothing to do.
void TvReissuePassword1Dialog::m_bbJPOnButtonClick(wxCommandEvent&) {}

void TvReissuePassword1Dialog::m_bbENOnButtonClick(wxCommandEvent&) {}

// Sends the request for the mail. Both `redirectedUrl` and `urlSve` are passed because this
// screen's `urlSve` is only a path; the second page's is a full address and goes alone.
void TvReissuePassword1Dialog::m_btnSendMailOnButtonClick(wxCommandEvent&)
{
    FocusKeeper focus({m_txtUserID});
    ExchangeGuard guard(exchangeRunning_, {m_btnSendMail});
    if (!guard) return;
    const wxString userId = m_txtUserID->GetValue();
    TV_TRACE("userId = %s", userId);
    wxString errMsg;
    if (ExecRepassB(rp1dp.redirectedUrl, rp1dp.urlSve, userId, rp1dp.keyVersion, errMsg)) {
        // The rest happens in the mail; the client has nothing more to do. A
        // change an earlier save had to keep back gets its last chance here.
        SaveSettingsBeforeEnd(true);
        // The settings are saved before this call, as nothing after it can be relied on to run.
        // The return keeps the refusal code below from running if the call does come back.
        Seams::EndProcess(0);
        return;
    }
    if (!errMsg.empty()) ShowTolvaneMessage(errMsg);
    focus.Refused(errMsg);
}

void TvReissuePassword1Dialog::m_btnCloseOnButtonClick(wxCommandEvent&)
{
    // Closes without force, so a close handler may still veto it; the second page's button forces
    // the close.
    Close();
}

TvReissuePassword2Dialog::TvReissuePassword2Dialog(wxWindow* parent)
    : TvReissuePassword2DialogDef(parent, wxID_ANY, wxEmptyString)
{
    ZoomWindowByPPI(this, false);
    m_bbJP->Hide();
    m_bbEN->Hide();
    NameForScreenReaders(this, wxT("パスワード再発行"));
}

TvReissuePassword2Dialog::~TvReissuePassword2Dialog() = default;

bool TvReissuePassword2Dialog::PrepareDialog(const wxString& url, const wxString& redirectedUrl,
                                             const picojson::value& json)
{
    PrepareStruct(url, redirectedUrl, json);
    m_txtUserID->SetFocus();
    return true;
}

void TvReissuePassword2Dialog::PrepareStruct(const wxString& url, const wxString& redirectedUrl,
                                             const picojson::value& json)
{
    rp2dp.url = url;
    rp2dp.redirectedUrl = redirectedUrl;
    rp2dp.urlSvh = SafeGetWxStringFromJsonObject(json, wxT("url/svh"));
    rp2dp.urlSve = SafeGetWxStringFromJsonObject(json, wxT("url/sve"));
    rp2dp.chk = SafeGetWxStringFromJsonObject(json, wxT("chk"));
    rp2dp.pparam = SafeGetWxStringFromJsonObject(json, wxT("p"));
    rp2dp.keyVersion = SafeGetWxStringFromJsonObject(json, wxT("version"));
    // The trace leaves out the opened address, `chk` and `pparam`. The address and `pparam` belong
    // to the mailed one-time link.
    TV_TRACE("urlSve = %s, version = %s", rp2dp.urlSve, rp2dp.keyVersion);
}

void TvReissuePassword2Dialog::m_bbJPOnButtonClick(wxCommandEvent&) {}

void TvReissuePassword2Dialog::m_bbENOnButtonClick(wxCommandEvent&) {}

// Sets the new password with the mailed link's parameter. On success DropSpentAddress is evaluated
// as the argument of SaveSettingsBeforeEnd, so the address is gone before the settings are saved,
// and one save covers both.
void TvReissuePassword2Dialog::m_btnReissueOnButtonClick(wxCommandEvent&)
{
    // The null holds the place that the old password field has in the password change dialog, so
    // the two new password fields stay third and fourth.
    FocusKeeper focus({m_txtUserID, nullptr, m_txtNewPassword, m_txtNewPassword2});
    ExchangeGuard guard(exchangeRunning_, {m_btnReissue});
    if (!guard) return;
    const wxString userId = m_txtUserID->GetValue();
    TV_TRACE("userId = %s", userId);
    bool requestSent = false;
    wxString errMsg;
    // `done` and `requestSent` are separate because a request can go out and still fail. Both are
    // needed to decide what happens to the address.
    const bool done = ExecRepassDE(rp2dp.urlSve, userId, m_txtNewPassword->GetValue(),
                                   m_txtNewPassword2->GetValue(), rp2dp.chk, rp2dp.pparam, rp2dp.keyVersion,
                                   requestSent, errMsg);
    // Once step D went out the mailed link is spent at the service, so its
    // address must not be offered again.
    if (done) {
        // The client ends now: this save is the last and waits longer.
        SaveSettingsBeforeEnd(!DropSpentAddress(rp2dp.url));
        // The end goes through EndAfterHandBack with this window, not straight through EndProcess
        // as on the first page.
        EndAfterHandBack(this);
        return;
    }
    // If the attempt failed before sending, `requestSent` is false and the address stays in the
    // history for another try. If it failed after sending, the address is removed although the
    // dialog stays open.
    if (requestSent) ForgetUsedReissueAddress(rp2dp.url);
    if (!errMsg.empty()) ShowTolvaneMessage(errMsg);
    focus.Refused(errMsg);
}

void TvReissuePassword2Dialog::m_btnCloseOnButtonClick(wxCommandEvent&)
{
    Close(true);
}

}  // namespace Tolvane
