/*
 * Lays out the account dialog on the common frame. The frame's constructor runs first and creates
 * the panels, then this one fills the input and button panels and binds the two buttons.
 * FinishFrameLayout closes the sequence.
 */
#include "dialogs/TvAccountSettingDialog.h"

namespace Tolvane {

namespace {

// Built by a function because the options must be ready for the base class's initializer, before
// this constructor's body runs.
TvDialogFrameOptions AccountFrame()
{
    TvDialogFrameOptions options;
    options.headingImage = "res_account_title.png";
    options.localePanel = false;
    return options;
}

}  // namespace

TvAccountSettingDialogDef::TvAccountSettingDialogDef(wxWindow* parent, wxWindowID id, const wxString& title,
                                                     const wxPoint& pos, const wxSize& size, long style)
    : TvDialogFrameDef(parent, id, title, pos, size, style, AccountFrame())
{
    // Neither box reacts to Enter: only the button starts the logon.
    auto* input = new wxBoxSizer(wxVERTICAL);
    m_stUserID = new wxStaticText(m_pnlInput, wxID_ANY, wxT("ユーザID："));
    input->Add(m_stUserID, 0, 0, 0);
    m_txtUserID = new wxTextCtrl(m_pnlInput, wxID_ANY, wxEmptyString);
    input->Add(m_txtUserID, 0, wxEXPAND | wxBOTTOM, 5);
    m_stPassword = new wxStaticText(m_pnlInput, wxID_ANY, wxT("パスワード："));
    input->Add(m_stPassword, 0, 0, 0);
    m_txtPassword = new wxTextCtrl(m_pnlInput, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxTE_PASSWORD);
    input->Add(m_txtPassword, 0, wxEXPAND | wxBOTTOM, 5);
    m_pnlInput->SetSizer(input);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_btnLogin = new wxButton(m_pnlButton, wxID_ANY, wxT("ログイン"));
    buttons->Add(m_btnLogin, 0, wxALL, 5);
    m_btnClose = new wxButton(m_pnlButton, wxID_ANY, wxT("閉じる"));
    buttons->Add(m_btnClose, 0, wxALL, 5);
    m_pnlButton->SetSizer(buttons);

    // The lambdas call the virtual slots, so a click reaches the override in the derived dialog.
    m_btnLogin->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_btnLoginOnButtonClick(e); });
    m_btnClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_btnCloseOnButtonClick(e); });

    // Has to stay last, as it lays out the sizers set above. With the default size the client area
    // becomes 420 x 250.
    FinishFrameLayout();
}

TvAccountSettingDialogDef::~TvAccountSettingDialogDef() = default;

}  // namespace Tolvane
