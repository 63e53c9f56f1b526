/*
 * Lays out the credentials page, step 2 of the wizard: two labelled text boxes stacked in
 * m_inputSizer and two buttons in the bottom row. The controls are made first, then bound to
 * virtual handlers, and the page is fitted once everything is in place. What the handlers do is up
 * to the derived dialog.
 */
#include "dialogs/TvInitialSetting2Dialog.h"

namespace Tolvane {

TvInitialSetting2DialogDef::TvInitialSetting2DialogDef(wxWindow* parent, wxWindowID id, const wxString& title,
                                                       const wxPoint& pos, long style)
    : TvInitialSettingPageDef(parent, id, title, pos, style, 2,
                              wxT("通知メールに記載されたユーザID・パスワードを入力して下さい。"))
{
    m_stUserID = new wxStaticText(m_pnlInput, wxID_ANY, wxT("ユーザID："));
    m_inputSizer->Add(m_stUserID, 0, 0, 0);
    m_txtUserID = new wxTextCtrl(m_pnlInput, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxTE_PROCESS_ENTER);
    // Proportion 0 keeps the box at its own height, while wxEXPAND stretches it to the width of
    // the sizer.
    m_inputSizer->Add(m_txtUserID, 0, wxEXPAND | wxBOTTOM, 5);
    m_stPassword = new wxStaticText(m_pnlInput, wxID_ANY, wxT("パスワード："));
    m_inputSizer->Add(m_stPassword, 0, 0, 0);
    // wxTE_PASSWORD masks the typed text; without wxTE_PROCESS_ENTER the Enter binding below would
    // get no event.
    m_txtPassword = new wxTextCtrl(m_pnlInput, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxTE_PROCESS_ENTER | wxTE_PASSWORD);
    m_inputSizer->Add(m_txtPassword, 0, wxEXPAND | wxBOTTOM, 5);

    m_btnRegister = AddButton(wxT("登録"));
    m_btnClose = AddButton(wxT("閉じる"));

    m_txtUserID->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) { m_txtUserIDOnText(e); });
    m_txtUserID->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& e) { m_txtUserIDOnTextEnter(e); });
    m_txtPassword->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) { m_txtPasswordOnText(e); });
    m_txtPassword->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& e) { m_txtPasswordOnTextEnter(e); });
    m_btnRegister->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_btnRegisterOnButtonClick(e); });
    m_btnClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_btnCloseOnButtonClick(e); });

    FitPage();
}

TvInitialSetting2DialogDef::~TvInitialSetting2DialogDef() = default;

}  // namespace Tolvane
