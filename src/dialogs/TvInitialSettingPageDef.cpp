#include "dialogs/TvInitialSettingPageDef.h"

namespace Tolvane {

namespace {

TvDialogFrameOptions PageFrameOptions()
{
    TvDialogFrameOptions options;
    options.appIcon = true;
    return options;
}

}  // namespace

TvInitialSettingPageDef::TvInitialSettingPageDef(wxWindow* parent, wxWindowID id, const wxString& title,
                                                 const wxPoint& pos, long style, int page,
                                                 const wxString& instruction)
    : TvDialogFrameDef(parent, id, title, pos, wxDefaultSize, style, PageFrameOptions())
{
    auto* input = new wxBoxSizer(wxVERTICAL);
    const TvBreadCrumb crumb = BuildBreadCrumb(
        m_pnlInput, input, {wxT("番号入力"), wxT("ID・パスワード入力"), wxT("端末登録完了")}, page - 1);
    m_pnlBreadCrumb = crumb.m_pnlBreadCrumb;
    m_stStepNumber = crumb.labels[0];
    m_stStepIdPassword = crumb.labels[1];
    m_stStepComplete = crumb.labels[2];
    // Steps already done take the plain window colour, and the current one
    // (past the first page) the plain text colour: those of a light desktop,
    // whatever the theme, as the rest of the step bar's colours are fixed.
    for (int i = 0; i + 1 < page; ++i) {
        crumb.labels[static_cast<size_t>(i)]->SetBackgroundColour(kBreadCrumbPanelColour);
    }
    if (page > 1) {
        crumb.labels[static_cast<size_t>(page - 1)]->SetForegroundColour(kBreadCrumbCurrentTextColour);
    }

    m_stInstruction = new wxStaticText(m_pnlInput, wxID_ANY, instruction, wxDefaultPosition, wxDefaultSize,
                                       wxALIGN_CENTRE_HORIZONTAL);
    input->Add(m_stInstruction, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_inputSizer = new wxBoxSizer(wxVERTICAL);
    input->Add(m_inputSizer, 0, wxEXPAND | wxALL, 5);
    m_pnlInput->SetSizer(input);
    m_pnlButton->SetSizer(new wxBoxSizer(wxHORIZONTAL));
}

TvInitialSettingPageDef::~TvInitialSettingPageDef() = default;

wxButton* TvInitialSettingPageDef::AddButton(const wxString& label)
{
    auto* button = new wxButton(m_pnlButton, wxID_ANY, label);
    m_pnlButton->GetSizer()->Add(button, 0, wxALL, 5);
    return button;
}

void TvInitialSettingPageDef::FitPage()
{
    FinishFrameLayout();
}

}  // namespace Tolvane
