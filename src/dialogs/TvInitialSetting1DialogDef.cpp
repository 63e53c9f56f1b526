/*
 * Builds the number page, step 1 of the wizard: a row of three short text boxes joined by hyphens,
 * with two buttons below. The shared page base has already made the panels and m_inputSizer when
 * this constructor body starts, so the row and buttons can be added at once. User events are
 * passed on to virtual handlers, which leaves the behaviour to the derived dialog.
 */
#include "dialogs/TvInitialSetting1Dialog.h"

namespace Tolvane {

namespace {

// Three of these boxes hold the nine-digit number, for example 123, 456 and 789. The limit counts
// characters only; it does not check that they are digits.
wxTextCtrl* NumberBox(wxWindow* parent)
{
    auto* box = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(40, -1),
                               wxTE_PROCESS_ENTER);
    box->SetMaxLength(3);
    return box;
}

}  // namespace

TvInitialSetting1DialogDef::TvInitialSetting1DialogDef(wxWindow* parent, wxWindowID id, const wxString& title,
                                                       const wxPoint& pos, long style)
    : TvInitialSettingPageDef(parent, id, title, pos, style, 1,
                              wxT("通知メールに記載された9桁の番号を入力して下さい。"))
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_stNumber = new wxStaticText(m_pnlInput, wxID_ANY, wxT("番号："));
    row->Add(m_stNumber, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    m_txtNumber1 = NumberBox(m_pnlInput);
    row->Add(m_txtNumber1, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    m_stHyphen1 = new wxStaticText(m_pnlInput, wxID_ANY, wxT("-"));
    row->Add(m_stHyphen1, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    m_txtNumber2 = NumberBox(m_pnlInput);
    row->Add(m_txtNumber2, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    m_stHyphen2 = new wxStaticText(m_pnlInput, wxID_ANY, wxT("-"));
    row->Add(m_stHyphen2, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    m_txtNumber3 = NumberBox(m_pnlInput);
    row->Add(m_txtNumber3, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    m_inputSizer->Add(row, 0, wxALIGN_CENTER_HORIZONTAL, 0);

    m_btnNext = AddButton(wxT("次へ >"));
    m_btnClose = AddButton(wxT("閉じる"));

    // The lambdas make their virtual calls when an event arrives, not while binding, so the
    // override of the finished derived dialog runs.
    m_txtNumber1->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) { m_txtNumber1OnText(e); });
    // This event is sent only because NumberBox sets wxTE_PROCESS_ENTER.
    m_txtNumber1->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& e) { m_txtNumber1OnTextEnter(e); });
    m_txtNumber2->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) { m_txtNumber2OnText(e); });
    m_txtNumber2->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& e) { m_txtNumber2OnTextEnter(e); });
    m_txtNumber3->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) { m_txtNumber3OnText(e); });
    m_txtNumber3->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& e) { m_txtNumber3OnTextEnter(e); });
    m_btnNext->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_btnNextOnButtonClick(e); });
    m_btnClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_btnCloseOnButtonClick(e); });

    FitPage();
}

TvInitialSetting1DialogDef::~TvInitialSetting1DialogDef() = default;

}  // namespace Tolvane
