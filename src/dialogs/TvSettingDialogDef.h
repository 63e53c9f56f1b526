// Layout of the settings dialog "設定": browser to start and proxy settings.
// Holds no behaviour; TvSettingDialog overrides the handlers.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace Tolvane {

class TvSettingDialogDef : public wxDialog {
public:
    /// Builds the controls at 500 x 570 and centres the dialog on its parent.
    explicit TvSettingDialogDef(wxWindow* parent, wxWindowID id = wxID_ANY,
                                const wxString& title = wxT("設定"), const wxPoint& pos = wxDefaultPosition,
                                const wxSize& size = wxSize(500, 570),
                                long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);

protected:
    wxPanel* m_pnlMain;
    wxCheckBox* m_chkUseDefaultBrowser;
    wxStaticText* m_stBrowserPath;
    wxTextCtrl* m_txtBrowserPath;
    wxButton* m_btnReferBrowserPath;
    wxButton* m_btnClearBrowserPath;
    wxCheckBox* m_chkUseProxy;
    /// Under the box, while it is unticked: the desktop's proxy applies instead.
    wxStaticText* m_stDesktopProxy;
    wxStaticText* m_stKind;
    wxStaticText* m_stProxyAddress;
    wxStaticText* m_stProxyPort;
    wxStaticText* m_stHttp;
    wxTextCtrl* m_txtHttpProxyAddress;
    wxTextCtrl* m_txtHttpProxyPort;
    wxStaticText* m_stSecure;
    wxTextCtrl* m_txtHttpsProxyAddress;
    wxTextCtrl* m_txtHttpsProxyPort;
    wxCheckBox* m_chkUseSameProxy;
    wxStaticText* m_stExclude;
    wxTextCtrl* m_txtExcludeAddress;
    wxStaticText* m_stExcludeNote;
    wxPanel* m_pnlButton;
    wxButton* m_btnDump;
    wxButton* m_btnOK;
    wxButton* m_btnCancel;

    // Handlers in slot order; each only lets the event go on.
    virtual void m_chkUseDefaultBrowserOnCheckBox(wxCommandEvent& event) { event.Skip(); }
    virtual void m_btnReferBrowserPathOnButtonClick(wxCommandEvent& event) { event.Skip(); }
    virtual void m_btnClearBrowserPathOnButtonClick(wxCommandEvent& event) { event.Skip(); }
    virtual void m_chkUseProxyOnCheckBox(wxCommandEvent& event) { event.Skip(); }
    virtual void m_chkUseSameProxyOnCheckBox(wxCommandEvent& event) { event.Skip(); }
    virtual void m_btnDumpOnButtonClick(wxCommandEvent& event) { event.Skip(); }
    virtual void m_btnOKOnButtonClick(wxCommandEvent& event) { event.Skip(); }
    virtual void m_btnCancelOnButtonClick(wxCommandEvent& event) { event.Skip(); }
};

}  // namespace Tolvane
