/*
 * Runs the wizard step that registers the PC with a user ID and password. PrepareDialog has to run
 * before the page is used, because it fills is2dp with the addresses and key values that the
 * register handler sends. The text handlers keep the register button in line with the two boxes. A
 * successful registration puts the credentials into is2dp and ends the page through next_, while a
 * refused one leaves the page open for another try.
 */
#include "dialogs/TvInitialSetting2Dialog.h"

#include "base/Trace.h"
#include "dialogs/CloseGuard.h"
#include "dialogs/ExchangeGuard.h"
#include "dialogs/KeyboardAccess.h"
#include "exchanges/InitialSetting.h"
#include "transport/JsonReply.h"
#include "transport/Messages.h"
#include "transport/ServiceRequest.h"

namespace Tolvane {

TvInitialSetting2Dialog::TvInitialSetting2Dialog(wxWindow* parent)
    : TvInitialSetting2DialogDef(parent, wxID_ANY, wxEmptyString)
{
    m_bbJP->Hide();
    m_bbEN->Hide();
    KeepOpenWhileRunning(this, exchangeRunning_);
    // The base constructor fitted the page before these two buttons were hidden, so the size has
    // to be worked out again.
    FitPage();
    NameForScreenReaders(this, wxT("初期設定（ID・パスワード入力）"));
}

TvInitialSetting2Dialog::~TvInitialSetting2Dialog() = default;

bool TvInitialSetting2Dialog::PrepareDialog(const TvInitialSetting1DialogParam& is1dp, const picojson::value& json)
{
    SetReturnCode(0);
    is2dp.url = is1dp.redirectedUrl;
    is2dp.urlSve = is1dp.urlSve;
    is2dp.urlSvh = is1dp.urlSvh;
    is2dp.reqkey = is1dp.reqkey;
    is2dp.pubkey = UrlDecode(SafeGetWxStringFromJsonObject(json, wxT("pubkey")));
    is2dp.uparam = SafeGetWxStringFromJsonObject(json, wxT("u"));
    is2dp.keyVersion = SafeGetWxStringFromJsonObject(json, wxT("version"));
    TV_TRACE("url = %s, urlSve = %s, keyVersion = %s", is2dp.url, is2dp.urlSve, is2dp.keyVersion);
    // No text event has arrived yet on a new page, so the button's first state is set here: two
    // empty boxes leave it disabled.
    UpdateRegisterButton();
    // Typing starts in the first box, as on the number page.
    m_txtUserID->SetFocus();
    return true;
}

void TvInitialSetting2Dialog::UpdateRegisterButton()
{
    m_btnRegister->Enable(!m_txtUserID->GetValue().empty() && !m_txtPassword->GetValue().empty());
}

void TvInitialSetting2Dialog::m_bbJPOnButtonClick(wxCommandEvent&) {}

void TvInitialSetting2Dialog::m_bbENOnButtonClick(wxCommandEvent&) {}

void TvInitialSetting2Dialog::m_txtUserIDOnText(wxCommandEvent&)
{
    UpdateRegisterButton();
}

void TvInitialSetting2Dialog::m_txtUserIDOnTextEnter(wxCommandEvent&)
{
    m_txtPassword->SetFocus();
}

void TvInitialSetting2Dialog::m_txtPasswordOnText(wxCommandEvent&)
{
    UpdateRegisterButton();
}

void TvInitialSetting2Dialog::m_txtPasswordOnTextEnter(wxCommandEvent& event)
{
    m_btnRegisterOnButtonClick(event);
}

void TvInitialSetting2Dialog::m_btnRegisterOnButtonClick(wxCommandEvent&)
{
    // Declared before the guard and therefore destroyed after it, on each way out of this handler.
    FocusKeeper focus({m_txtUserID, m_txtPassword});
    ExchangeGuard guard(exchangeRunning_, {m_btnRegister, m_btnClose});
    if (!guard) return;
    const wxString userId = m_txtUserID->GetValue();
    const wxString password = m_txtPassword->GetValue();
    TV_TRACE("userId = %s", userId);
    wxString messageId;
    wxString message;
    if (!ExecInitialSetting2(this, is2dp.url, is2dp.urlSve, userId, password, is2dp.pubkey, is2dp.uparam,
                             is2dp.keyVersion, messageId, message)) {
        TV_TRACE("registration refused, messageId = %s", messageId);
        // A refusal may come without a text; then no message box appears, but the focus keeper is
        // still told.
        if (!message.empty()) ShowTolvaneMessage(message);
        focus.Refused(message);
        return;
    }
    // Both values must be stored before EndInto, because the wizard's callback prepares the last
    // page from GetParam and copies them for the logon.
    is2dp.userId = userId;
    is2dp.password = password;
    next_.EndInto(this);
}

void TvInitialSetting2Dialog::m_btnCloseOnButtonClick(wxCommandEvent&)
{
    Close();
}

}  // namespace Tolvane
