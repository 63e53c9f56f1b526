#include "app/TvAboutDialog.h"

#include "app/Pictures.h"
#include "base/Scaling.h"
#include "base/Trace.h"
#include "dialogs/KeyboardAccess.h"
#include "platform/Platform.h"

#include <wx/sizer.h>

namespace Tolvane {

namespace {
constexpr const wchar_t* kVersion = L"1.4.2";
}

TvAboutDialogDef::TvAboutDialogDef(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                   const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
    Platform::UseToolkitCatalogue();
    KeepContentWhole(this);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->AddGrowableCol(1);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    m_bmpAbout = new wxStaticBitmap(this, wxID_ANY, GetPicture(Picture::About));
    grid->Add(m_bmpAbout, 0, wxALL, 5);

    auto* right = new wxBoxSizer(wxVERTICAL);
    m_pnlText = new wxPanel(this, wxID_ANY);
    auto* text = new wxBoxSizer(wxVERTICAL);
    m_stName = new wxStaticText(m_pnlText, wxID_ANY, wxT("Tolvane Windows Client"));
    text->Add(m_stName, 0, wxALL, 5);
    m_stVersion = new wxStaticText(m_pnlText, wxID_ANY, wxT("Ver %s"));
    text->Add(m_stVersion, 0, wxALL, 5);
    m_stNotice = new wxStaticText(m_pnlText, wxID_ANY, wxT("Copyright (C) Tolvane Project"));
    text->Add(m_stNotice, 0, wxALL, 5);
    m_pnlText->SetSizer(text);
    right->Add(m_pnlText, 1, wxEXPAND, 0);

    m_pnlButton = new wxPanel(this, wxID_ANY);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_btnOK = new wxButton(m_pnlButton, wxID_ANY, wxT("OK"));
    buttons->Add(m_btnOK, 0, wxALL, 5);
    m_pnlButton->SetSizer(buttons);
    right->Add(m_pnlButton, 0, wxALIGN_RIGHT, 0);

    grid->Add(right, 1, wxEXPAND, 0);

    SetSizer(grid);
    // The design size is the client area's: the decorations come on top of it.
    SetClientSize(size);
    Layout();
    Centre(wxBOTH);

    m_btnOK->Bind(wxEVT_BUTTON, &TvAboutDialogDef::m_btnOKOnButtonClick, this);
}

TvAboutDialog::TvAboutDialog(wxWindow* parent) : TvAboutDialogDef(parent)
{
    TV_TRACE("TvAboutDialog();");
    ZoomWindowByPPI(this, false);
    // The label is its own format, so a translated layout keeps its wording.
    m_stVersion->SetLabel(wxString::Format(m_stVersion->GetLabel(), kVersion));
    m_btnOK->SetDefault();
    // Escape closes the box as "OK" does.
    SetEscapeId(m_btnOK->GetId());
    // The box opens with the focus on its one button, not on a panel of text.
    m_btnOK->SetFocus();
    KeepPanelsOutOfTabOrder(this);
    NameForScreenReaders(this, GetTitle());
}

void TvAboutDialog::m_btnOKOnButtonClick(wxCommandEvent& /*event*/)
{
    EndModal(wxID_OK);
}

}  // namespace Tolvane
