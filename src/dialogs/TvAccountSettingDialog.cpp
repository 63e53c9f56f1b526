/*
 * Runs the logon that precedes the account pages. PrepareDialog copies the page's parameters into
 * `asdp`, and the login handler hands them to ExecLogon with the typed user ID and password. A
 * success saves the settings and ends the program. A refusal leaves the dialog open for another
 * try. PrepareDialog has to come before the first click, since the handler reads its addresses and
 * keys from `asdp` alone.
 */
#include "dialogs/TvAccountSettingDialog.h"
#include "dialogs/HandBackEnd.h"

#include "base/Scaling.h"
#include "base/Trace.h"
#include "dialogs/ExchangeGuard.h"
#include "dialogs/KeyboardAccess.h"
#include "dialogs/SettingsNotice.h"
#include "exchanges/Logon.h"
#include "platform/Seams.h"
#include "transport/JsonReply.h"
#include "transport/Messages.h"

namespace Tolvane {

TvAccountSettingDialog::TvAccountSettingDialog(wxWindow* parent)
    : TvAccountSettingDialogDef(parent, wxID_ANY, wxEmptyString)
{
    asdp = TvAccountSettingDialogParam();
    ZoomWindowByPPI(this, false);
    Layout();
    NameForScreenReaders(this, wxT("アカウント設定"));
}

TvAccountSettingDialog::~TvAccountSettingDialog() = default;

bool TvAccountSettingDialog::PrepareDialog(const wxString& url, const wxString& redirectedUrl,
                                           const picojson::value& json, bool removeHistory)
{
    asdp.url = url;
    asdp.redirectedUrl = redirectedUrl;
    asdp.urlSvh = SafeGetWxStringFromJsonObject(json, wxT("url/svh"));
    asdp.urlSve = SafeGetWxStringFromJsonObject(json, wxT("url/sve"));
    asdp.reqkey = SafeGetWxStringFromJsonObject(json, wxT("reqkey"));
    asdp.keyVersion = SafeGetWxStringFromJsonObject(json, wxT("version"));
    asdp.removeHistory = removeHistory;
    TV_TRACE("url = %s, redirectedUrl = %s, urlSve = %s, urlSvh = %s, version = %s, removeHistory = %d",
             asdp.url, asdp.redirectedUrl, asdp.urlSve, asdp.urlSvh, asdp.keyVersion, asdp.removeHistory);
    m_txtUserID->SetFocus();
    return true;
}

// The frame for this dialog is built without a locale panel, so no JP or EN button exists to call
// these two overrides.
void TvAccountSettingDialog::m_bbJPOnButtonClick(wxCommandEvent&) {}

void TvAccountSettingDialog::m_bbENOnButtonClick(wxCommandEvent&) {}

void TvAccountSettingDialog::m_btnLoginOnButtonClick(wxCommandEvent&)
{
    // Stands outside the guard's block because Refused is called on it after the guard has gone.
    FocusKeeper focus({m_txtUserID, m_txtPassword});
    wxString errMsg;
    {
        // Closing the dialog in the middle of the logon would leave the exchange
        // running under a window that is going away, so both buttons wait for it.
        ExchangeGuard guard(exchangeRunning_, {m_btnLogin, m_btnClose});
        if (!guard) return;
        const wxString userId = m_txtUserID->GetValue();
        TV_TRACE("userId = %s", userId);
        bool requestSent = false;
        const bool loggedOn = ExecLogon(asdp.redirectedUrl, asdp.urlSve, asdp.urlSvh, userId,
                                        m_txtPassword->GetValue(), asdp.reqkey, asdp.keyVersion, requestSent,
                                        errMsg);
        TV_TRACE("loggedOn = %d, requestSent = %d", loggedOn, requestSent);
        // DropSpentAddress runs only when removeHistory is set, as && stops at a false left side.
        // SaveSettingsBeforeEnd therefore gets false only when the address was to be dropped and
        // DropSpentAddress returned true; otherwise it gets true.
        if (loggedOn) {
            // The client ends now: this save is the last and waits longer.
            SaveSettingsBeforeEnd(!(asdp.removeHistory && DropSpentAddress(asdp.url)));
            EndAfterHandBack(this);
            return;
        }
        // A logon that failed before its request went out keeps the address in the list.
        if (asdp.removeHistory && requestSent) RemoveFromHistory();
    }
    // The refusal is read with the buttons back and without the busy cursor.
    if (!errMsg.empty()) ShowTolvaneMessage(errMsg);
    focus.Refused(errMsg);
}

void TvAccountSettingDialog::m_btnCloseOnButtonClick(wxCommandEvent&)
{
    TV_TRACE("close");
    // The true forces the close: a close handler cannot veto it.
    Close(true);
}

void TvAccountSettingDialog::RemoveFromHistory() const
{
    ForgetSpentAddress(asdp.url);
}

}  // namespace Tolvane
