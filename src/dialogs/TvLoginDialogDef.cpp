/*
 * Builds the login dialog's controls in three panels taken from the frame class and connects them
 * to virtual handlers. The constructor fills the input, link and button panels in turn, gives each
 * a sizer, binds the events and finishes with the frame's layout step. The bindings go through
 * `this`, so an override in a derived class gets the event once that class is constructed.
 */
#include "dialogs/TvLoginDialog.h"

namespace Tolvane {

namespace {

// One row of the links panel: a label and a "こちら" link, centred vertically.
void AddLinkRow(wxWindow* parent, wxSizer* grid, const wxString& label, wxStaticText*& st,
                wxHyperlinkCtrl*& hl)
{
    // `st` and `hl` refer to the caller's member pointers and are set here, so the members are
    // usable only after this call. The controls belong to `parent`, which deletes them.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    st = new wxStaticText(parent, wxID_ANY, label);
    row->Add(st, 0, wxALIGN_CENTER_VERTICAL | wxALL, 1);
    // The link gets no address of its own. A handler that skips the event lets wxWidgets go on to
    // its default of opening the control's URL, so an override that does the work itself must not
    // skip.
    hl = new wxHyperlinkCtrl(parent, wxID_ANY, wxT("こちら"), wxEmptyString, wxDefaultPosition,
                             wxDefaultSize, wxHL_DEFAULT_STYLE);
    row->Add(hl, 0, wxALIGN_CENTER_VERTICAL | wxALL, 1);
    grid->Add(row, 0, 0, 0);
}

}  // namespace

TvLoginDialogDef::TvLoginDialogDef(wxWindow* parent, wxWindowID id, const wxString& title,
                                   const wxPoint& pos, const wxSize& size, long style)
    : TvDialogFrameDef(parent, id, title, pos, size, style)
{
    auto* input = new wxBoxSizer(wxVERTICAL);
    m_stUserID = new wxStaticText(m_pnlInput, wxID_ANY, wxT("ユーザID："));
    input->Add(m_stUserID, 0, 0, 0);
    // Without wxTE_PROCESS_ENTER the field sends no wxEVT_TEXT_ENTER, and the Enter binding below
    // would stay silent. The password field needs it for the same reason.
    m_txtUserID = new wxTextCtrl(m_pnlInput, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                 wxDefaultSize, wxTE_PROCESS_ENTER);
    input->Add(m_txtUserID, 0, wxEXPAND | wxBOTTOM, 5);
    m_stPassword = new wxStaticText(m_pnlInput, wxID_ANY, wxT("パスワード："));
    input->Add(m_stPassword, 0, 0, 0);
    m_txtPassword = new wxTextCtrl(m_pnlInput, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                   wxDefaultSize, wxTE_PROCESS_ENTER | wxTE_PASSWORD);
    input->Add(m_txtPassword, 0, wxEXPAND | wxBOTTOM, 5);
    m_pnlInput->SetSizer(input);

    // Five rows by one column, one cell for each AddLinkRow call below. A sixth row needs a larger
    // count here, because wxWidgets checks the items against rows times columns.
    auto* links = new wxFlexGridSizer(5, 1, 0, 0);
    AddLinkRow(m_pnlOther, links, wxT("パスワードを変更する場合は"), m_stChangePassword, m_hlChangePassword);
    AddLinkRow(m_pnlOther, links, wxT("アカウント設定は"), m_stAccountSetting, m_hlAccountSetting);
    AddLinkRow(m_pnlOther, links, wxT("パスワードを忘れた方は"), m_stForgotPassword, m_hlForgotPassword);
    AddLinkRow(m_pnlOther, links, wxT("端末情報を表示する方は"), m_stViewPcInfo, m_hlViewPcInfo);
    AddLinkRow(m_pnlOther, links, wxT("初期設定（端末登録）は"), m_stInitialSetting, m_hlInitialSetting);
    m_pnlOther->SetSizer(links);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    m_btnLogin = new wxButton(m_pnlButton, wxID_ANY, wxT("ログイン"));
    buttons->Add(m_btnLogin, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_chkStoreUserInfo = new wxCheckBox(m_pnlButton, wxID_ANY, wxT("ユーザ情報を保存"));
    buttons->Add(m_chkStoreUserInfo, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_pnlButton->SetSizer(buttons);

    // The lambdas make virtual calls, so derived classes override the handlers and bind nothing
    // themselves.
    m_txtUserID->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& e) { m_txtUserIDOnTextEnter(e); });
    m_txtPassword->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& e) { m_txtPasswordOnTextEnter(e); });
    m_hlChangePassword->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent& e) { m_hlChangePasswordOnHyperlink(e); });
    m_hlAccountSetting->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent& e) { m_hlAccountSettingOnHyperlink(e); });
    m_hlForgotPassword->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent& e) { m_hlForgotPasswordOnHyperlink(e); });
    m_hlViewPcInfo->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent& e) { m_hlViewPcInfoOnHyperlink(e); });
    m_hlInitialSetting->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent& e) { m_hlInitialSettingOnHyperlink(e); });
    m_btnLogin->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_btnLoginOnButtonClick(e); });

    // Comes last, when the three panels have their controls and sizers; a control added after it
    // would miss this layout step.
    FinishFrameLayout();
}

TvLoginDialogDef::~TvLoginDialogDef() = default;

}  // namespace Tolvane
