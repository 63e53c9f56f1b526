/*
 * Builds the fields and buttons of the registration dialog into two panels, m_pnlInput and
 * m_pnlButton, which the frame base class supplies. The greeting is created as a format text, and
 * PrepareDialog later puts the user's name in place of its "%s". FinishFrameLayout is called once
 * both panels have their sizers.
 */
#include "dialogs/TvTerminalRegistrationDialog.h"

namespace Tolvane {

TvTerminalRegistrationDialogDef::TvTerminalRegistrationDialogDef(wxWindow* parent, wxWindowID id,
                                                                 const wxString& title, const wxPoint& pos,
                                                                 const wxSize& size, long style)
    : TvDialogFrameDef(parent, id, title, pos, size, style)
{
    auto* input = new wxBoxSizer(wxVERTICAL);
    // The labels are read in the order of the titles passed, so index 0 is "端末登録" and index 1
    // "登録完了".
    const TvBreadCrumb crumb = BuildBreadCrumb(m_pnlInput, input, {wxT("端末登録"), wxT("登録完了")}, 0);
    m_pnlBreadCrumb = crumb.m_pnlBreadCrumb;
    m_stStepRegistration = crumb.labels[0];
    m_stStepComplete = crumb.labels[1];

    m_stInfomation1 = new wxStaticText(m_pnlInput, wxID_ANY, wxT("[ %s 様 ]"), wxDefaultPosition,
                                       wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    // Changing a copy of the label's own font keeps its face and size and alters only the weight.
    wxFont bold = m_stInfomation1->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    m_stInfomation1->SetFont(bold);
    input->Add(m_stInfomation1, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    // Rewording this text changes where a long user name breaks, since its best width is the limit
    // PrepareDialog wraps the greeting to.
    m_stInfomation2 = new wxStaticText(
        m_pnlInput, wxID_ANY,
        wxT("認証システムでご使用になる端末として登録してもよろしいですか？\n"
            "登録しない場合は、ウィンドウを閉じて終了してください。"),
        wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    input->Add(m_stInfomation2, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    m_stUserID = new wxStaticText(m_pnlInput, wxID_ANY, wxT("ユーザID："));
    input->Add(m_stUserID, 0, wxLEFT | wxRIGHT, 5);
    m_txtUserID = new wxTextCtrl(m_pnlInput, wxID_ANY);
    input->Add(m_txtUserID, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    m_stPassword = new wxStaticText(m_pnlInput, wxID_ANY, wxT("パスワード："));
    input->Add(m_stPassword, 0, wxLEFT | wxRIGHT, 5);
    m_txtPassword = new wxTextCtrl(m_pnlInput, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxTE_PASSWORD);
    input->Add(m_txtPassword, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    m_pnlInput->SetSizer(input);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_btnRegistration = new wxButton(m_pnlButton, wxID_ANY, wxT("登録"));
    buttons->Add(m_btnRegistration, 0, wxALL, 5);
    m_btnClose = new wxButton(m_pnlButton, wxID_ANY, wxT("閉じる"));
    buttons->Add(m_btnClose, 0, wxALL, 5);
    m_pnlButton->SetSizer(buttons);

    // The lambdas call the virtual handlers, so a click reaches the derived dialog's override.
    m_btnRegistration->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_btnRegistrationOnButtonClick(e); });
    m_btnClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_btnCloseOnButtonClick(e); });

    FinishFrameLayout();
}

TvTerminalRegistrationDialogDef::~TvTerminalRegistrationDialogDef() = default;

}  // namespace Tolvane
