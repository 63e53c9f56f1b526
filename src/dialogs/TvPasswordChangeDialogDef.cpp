/*
 * Lays out the password change dialog from the shared field and button helpers and binds its two
 * buttons to virtual handlers.
 */
#include "dialogs/TvPasswordChangeDialog.h"
#include "dialogs/TvPasswordFields.h"

namespace Tolvane {

TvPasswordChangeDialogDef::TvPasswordChangeDialogDef(wxWindow* parent, wxWindowID id, const wxString& title,
                                                     const wxPoint& pos, const wxSize& size, long style)
    : TvDialogFrameDef(parent, id, title, pos, size, style)
{
    auto* input = new wxBoxSizer(wxVERTICAL);
    // The fields do not ask for wxTE_PROCESS_ENTER, so Enter reaches the dialog's default button
    // and starts the change.
    AddLabelledField(m_pnlInput, input, wxT("ユーザID："), 0, m_stUserID, m_txtUserID);
    AddLabelledField(m_pnlInput, input, wxT("旧パスワード："), wxTE_PASSWORD, m_stOldPassword, m_txtOldPassword);
    AddLabelledField(m_pnlInput, input, wxT("新パスワード："), wxTE_PASSWORD, m_stNewPassword, m_txtNewPassword);
    AddLabelledField(m_pnlInput, input, wxT("新パスワード(確認)："), wxTE_PASSWORD, m_stNewPassword2,
                     m_txtNewPassword2);
    m_pnlInput->SetSizer(input);

    // AddActionButtons sets the panel's sizer itself, so no SetSizer call follows as it does for
    // the input panel. The buttons exist only after this call, hence the bindings below it.
    AddActionButtons(m_pnlButton, wxT("パスワード変更"), m_btnChange, m_btnClose);
    m_btnChange->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_btnChangeOnButtonClick(e); });
    m_btnClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_btnCloseOnButtonClick(e); });

    FinishFrameLayout();
}

TvPasswordChangeDialogDef::~TvPasswordChangeDialogDef() = default;

}  // namespace Tolvane
