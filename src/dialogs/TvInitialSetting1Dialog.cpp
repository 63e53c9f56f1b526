/*
 * Takes a number in three boxes and sends it to the service. Each change of text moves the focus
 * on when a box is full and recomputes whether the next button is enabled. An accepted number is
 * stored in `is1dp` with the service's reply, and `next_` then leads to the following page.
 * PrepareDialog must run first, since the request uses the address and endpoint it copies.
 */
#include "dialogs/TvInitialSetting1Dialog.h"

#include "base/Scaling.h"
#include "base/Trace.h"
#include "dialogs/CloseGuard.h"
#include "dialogs/ExchangeGuard.h"
#include "dialogs/FieldWidth.h"
#include "dialogs/KeyboardAccess.h"
#include "exchanges/InitialSetting.h"
#include "platform/Platform.h"
#include "transport/Messages.h"

namespace Tolvane {

TvInitialSetting1Dialog::TvInitialSetting1Dialog(wxWindow* parent)
    : TvInitialSetting1DialogDef(parent, wxID_ANY, wxEmptyString)
{
    // Only the boxes scale: the page's size follows its contents.
    ZoomWindowWidthByPPI(m_txtNumber1, true);
    ZoomWindowWidthByPPI(m_txtNumber2, true);
    ZoomWindowWidthByPPI(m_txtNumber3, true);
    // 40 pixels is the least width of a box; its three digits need what the
    // theme's frame and padding leave them.
    for (wxTextCtrl* box : {m_txtNumber1, m_txtNumber2, m_txtNumber3}) HoldTextWhenShown(box, wxT("000"));
    // Both pointers are null in a frame without a locale panel, so this page's layout must keep
    // that panel even though its buttons are hidden.
    m_bbJP->Hide();
    m_bbEN->Hide();
    // Works on the same flag as the guard in m_btnNextOnButtonClick.
    KeepOpenWhileRunning(this, exchangeRunning_);
    // Follows the scaling and hiding above, because the page is sized from its contents.
    FitPage();
    NameForScreenReaders(this, wxT("初期設定（番号入力）"));
    // The three boxes are one number: each is named by its place in it.
    Platform::SetAccessibleName(m_txtNumber1, wxT("番号 1/3"));
    Platform::SetAccessibleName(m_txtNumber2, wxT("番号 2/3"));
    Platform::SetAccessibleName(m_txtNumber3, wxT("番号 3/3"));
}

TvInitialSetting1Dialog::~TvInitialSetting1Dialog() = default;

bool TvInitialSetting1Dialog::PrepareDialog(const TvLoginDialogParam& ldp)
{
    is1dp.redirectedUrl = ldp.redirectedUrl;
    is1dp.urlSve = ldp.urlSve;
    is1dp.urlSvh = ldp.urlSvh;
    is1dp.reqkey = ldp.reqkey;
    TV_TRACE("redirectedUrl = %s, urlSve = %s", is1dp.redirectedUrl, is1dp.urlSve);
    m_txtNumber1->SetFocus();
    UpdateNextButton();
    // Clears the result of an earlier showing, so the caller cannot take it for this one's.
    SetReturnCode(0);
    return true;
}

void TvInitialSetting1Dialog::UpdateNextButton()
{
    // Only the lengths count, not the kind of character: "12a" fills a box as well as "123".
    m_btnNext->Enable(m_txtNumber1->GetValue().length() == 3 && m_txtNumber2->GetValue().length() == 3 &&
                      m_txtNumber3->GetValue().length() == 3);
}

void TvInitialSetting1Dialog::m_bbJPOnButtonClick(wxCommandEvent&) {}

void TvInitialSetting1Dialog::m_bbENOnButtonClick(wxCommandEvent&) {}

void TvInitialSetting1Dialog::m_txtNumber1OnText(wxCommandEvent&)
{
    // Typing the third character moves on; deleting back to two leaves the focus here.
    if (m_txtNumber1->GetValue().length() >= 3) m_txtNumber2->SetFocus();
    UpdateNextButton();
}

void TvInitialSetting1Dialog::m_txtNumber1OnTextEnter(wxCommandEvent&)
{
    m_txtNumber2->SetFocus();
}

void TvInitialSetting1Dialog::m_txtNumber2OnText(wxCommandEvent&)
{
    if (m_txtNumber2->GetValue().length() >= 3) m_txtNumber3->SetFocus();
    UpdateNextButton();
}

void TvInitialSetting1Dialog::m_txtNumber2OnTextEnter(wxCommandEvent&)
{
    m_txtNumber3->SetFocus();
}

void TvInitialSetting1Dialog::m_txtNumber3OnText(wxCommandEvent&)
{
    UpdateNextButton();
}

void TvInitialSetting1Dialog::m_txtNumber3OnTextEnter(wxCommandEvent& event)
{
    m_btnNextOnButtonClick(event);
}

void TvInitialSetting1Dialog::m_btnNextOnButtonClick(wxCommandEvent&)
{
    MendableFields fields;
    fields.number = m_txtNumber1;
    FocusKeeper focus(fields);
    ExchangeGuard guard(exchangeRunning_, {m_btnNext, m_btnClose});
    if (!guard) return;
    // Joined without the hyphens: "123", "456" and "789" are sent as "123456789".
    const wxString number = m_txtNumber1->GetValue() + m_txtNumber2->GetValue() + m_txtNumber3->GetValue();
    wxString messageId;
    wxString message;
    // The reply goes straight into is1dp.json, where GetParam makes it readable for the next page.
    if (!ExecInitialSetting1(this, is1dp.redirectedUrl, is1dp.urlSve, number, is1dp.json, messageId, message)) {
        TV_TRACE("number refused, messageId = %s", messageId);
        if (!message.empty()) ShowTolvaneMessage(message);
        focus.Refused(message);
        return;
    }
    // Set only after acceptance, so a refused number never reaches is1dp.number.
    is1dp.number = number;
    next_.EndInto(this);
}

void TvInitialSetting1Dialog::m_btnCloseOnButtonClick(wxCommandEvent&)
{
    // Not forced, so a close handler can still veto it.
    Close();
}

}  // namespace Tolvane
