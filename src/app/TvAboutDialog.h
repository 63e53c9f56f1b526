// The About box: picture, product name, version and maker, and "OK".
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace Tolvane {

/// Layout of the About box (400 x 170, centred on its parent).
class TvAboutDialogDef : public wxDialog {
public:
    explicit TvAboutDialogDef(wxWindow* parent, wxWindowID id = wxID_ANY,
                              const wxString& title = wxGetTranslation(wxT("About...")),
                              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 170),
                              long style = wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER | wxSYSTEM_MENU);

protected:
    wxStaticBitmap* m_bmpAbout;
    wxPanel* m_pnlText;
    wxStaticText* m_stName;
    wxStaticText* m_stVersion;
    wxStaticText* m_stNotice;
    wxPanel* m_pnlButton;
    wxButton* m_btnOK;

    /// "OK" was clicked.
    virtual void m_btnOKOnButtonClick(wxCommandEvent& event) { event.Skip(); }
};

/// The About box: fills the version line and closes on "OK".
class TvAboutDialog : public TvAboutDialogDef {
public:
    explicit TvAboutDialog(wxWindow* parent);

protected:
    void m_btnOKOnButtonClick(wxCommandEvent& event) override;
};

}  // namespace Tolvane
