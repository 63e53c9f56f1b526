#include "dialogs/TvTerminalRegistrationDialog.h"
#include "dialogs/HandBackEnd.h"

#include "base/Scaling.h"
#include "base/Trace.h"
#include "dialogs/CloseGuard.h"
#include "dialogs/ExchangeGuard.h"
#include "dialogs/KeyboardAccess.h"
#include "dialogs/SettingsNotice.h"
#include "exchanges/InitialSetting.h"
#include "platform/Seams.h"
#include "platform/ShownText.h"
#include "transport/JsonReply.h"
#include "transport/Messages.h"
#include "transport/ServiceRequest.h"

namespace Tolvane {

namespace {

// `text` in lines no wider than `widest` pixels in the label's font, broken
// between any two characters: a name has no spaces to break at.
wxString WrapAnywhere(const wxWindow* label, const wxString& text, int widest)
{
    wxString out, line;
    for (wxUniChar c : text) {
        if (!line.empty() && label->GetTextExtent(line + c).GetWidth() > widest) {
            out += line + wxT('\n');
            line.clear();
        }
        line += c;
    }
    return out + line;
}

}  // namespace

TvTerminalRegistrationDialog::TvTerminalRegistrationDialog(wxWindow* parent)
    : TvTerminalRegistrationDialogDef(parent, wxID_ANY, wxEmptyString)
{
    ZoomWindowByPPI(this, false);
    m_bbJP->Hide();
    m_bbEN->Hide();
    KeepOpenWhileRunning(this, exchangeRunning_);
    // Enter in either field registers, as "登録" does.
    m_btnRegistration->SetDefault();
    Layout();
    NameForScreenReaders(this, wxT("端末登録"));
}

TvTerminalRegistrationDialog::~TvTerminalRegistrationDialog() = default;

bool TvTerminalRegistrationDialog::PrepareDialog(const wxString& url, const wxString& redirectedUrl,
                                                 const picojson::value& json)
{
    trdp.url = url;
    trdp.redirectedUrl = redirectedUrl;
    trdp.uname = UrlDecode(SafeGetWxStringFromJsonObject(json, wxT("uname")));
    trdp.uparam = SafeGetWxStringFromJsonObject(json, wxT("u"));
    trdp.urlSvh = SafeGetWxStringFromJsonObject(json, wxT("url/svh"));
    trdp.urlSve = SafeGetWxStringFromJsonObject(json, wxT("url/sve"));
    trdp.pubkey = UrlDecode(SafeGetWxStringFromJsonObject(json, wxT("pubkey")));
    trdp.keyVersion = SafeGetWxStringFromJsonObject(json, wxT("version"));
    TV_TRACE("url = %s, redirectedUrl = %s, urlSve = %s, keyVersion = %s", trdp.url, trdp.redirectedUrl,
             trdp.urlSve, trdp.keyVersion);
    TV_TRACE("uname = %s", trdp.uname);
    // The name is an argument, never the format, so a "%" in it stays as it is;
    // and it is shown as text, so an "&" in it is no mnemonic marker. It comes
    // from the page: what would act on the line (a bidirectional override, a
    // NUL that ends the label early, a control) is shown as an escape, and a
    // name of megabytes is cut to what a greeting can show.
    const wxString greeting = wxString::Format(m_stInfomation1->GetLabelText(), TextForLabel(trdp.uname));
    // A long name wraps within the question below it instead of widening the
    // dialog past the screen.
    m_stInfomation1->SetLabelText(WrapAnywhere(m_stInfomation1, greeting, m_stInfomation2->GetBestSize().GetWidth()));
    Layout();
    m_txtUserID->SetFocus();
    return true;
}

void TvTerminalRegistrationDialog::m_bbJPOnButtonClick(wxCommandEvent&) {}

void TvTerminalRegistrationDialog::m_bbENOnButtonClick(wxCommandEvent&) {}

void TvTerminalRegistrationDialog::m_btnRegistrationOnButtonClick(wxCommandEvent&)
{
    FocusKeeper focus({m_txtUserID, m_txtPassword});
    ExchangeGuard guard(exchangeRunning_, {m_btnRegistration, m_btnClose});
    if (!guard) return;
    const wxString userId = m_txtUserID->GetValue();
    TV_TRACE("userId = %s", userId);
    bool sent = false;
    wxString message;
    const bool registered = ExecRegist(trdp.redirectedUrl, trdp.urlSve, trdp.urlSvh, userId,
                                       m_txtPassword->GetValue(), trdp.pubkey, trdp.uparam, trdp.keyVersion,
                                       sent, message);
    // The page's address is a one-time registration page: once the form was
    // sent, offering it again among the recent addresses would only fail.
    if (registered) {
        // The client ends now: this save is the last and waits longer.
        SaveSettingsBeforeEnd(!DropSpentAddress(trdp.url));
        EndAfterHandBack(this);
        return;
    }
    if (sent) ForgetSpentAddress(trdp.url);
    TV_TRACE("registration failed, sent = %d", sent);
    if (!message.empty()) ShowTolvaneMessage(message);
    focus.Refused(message);
}

void TvTerminalRegistrationDialog::m_btnCloseOnButtonClick(wxCommandEvent&)
{
    Close(true);
}

}  // namespace Tolvane
