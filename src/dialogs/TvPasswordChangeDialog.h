// The password change dialog: user ID, old password and the new password
// twice, changed under the policy of the service's change screen.
#pragma once

#include "dialogs/TvDialogFrame.h"

#include <picojson.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace Tolvane {

/// Layout of the password change dialog; every handler only lets the event go on.
class TvPasswordChangeDialogDef : public TvDialogFrameDef {
public:
    TvPasswordChangeDialogDef(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(420, 350),
                              long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    ~TvPasswordChangeDialogDef() override;

protected:
    wxStaticText* m_stUserID = nullptr;
    wxTextCtrl* m_txtUserID = nullptr;
    wxStaticText* m_stOldPassword = nullptr;
    wxTextCtrl* m_txtOldPassword = nullptr;
    wxStaticText* m_stNewPassword = nullptr;
    wxTextCtrl* m_txtNewPassword = nullptr;
    wxStaticText* m_stNewPassword2 = nullptr;
    wxTextCtrl* m_txtNewPassword2 = nullptr;
    wxButton* m_btnChange = nullptr;
    wxButton* m_btnClose = nullptr;

    // Handler slots after the frame's JP and EN slots, in this order.
    virtual void m_btnChangeOnButtonClick(wxCommandEvent& event) { event.Skip(); }
    virtual void m_btnCloseOnButtonClick(wxCommandEvent& event) { event.Skip(); }
};

/// The change screen's parameters as the dialog keeps them (`pcdp`).
struct TvPasswordChangeDialogParam {
    wxString url;            ///< the address the user chose
    wxString redirectedUrl;  ///< the address finally reached
    wxString urlSvh;         ///< "url/svh"
    wxString urlSve;         ///< "url/sve"
    wxString chk;            ///< "chk", the enciphered password policy
    wxString reqkey;         ///< "reqkey"
    wxString tourl;          ///< "tourl", opened in the browser after the change
    wxString keyVersion;     ///< "version"
};

class TvPasswordChangeDialog : public TvPasswordChangeDialogDef {
public:
    explicit TvPasswordChangeDialog(wxWindow* parent);
    ~TvPasswordChangeDialog() override;

    /// Keeps the screen's parameters. Always true.
    bool PrepareDialog(const wxString& url, const wxString& redirectedUrl, const picojson::value& json);
    /// Fills `pcdp` from the screen's JSON object; checks nothing.
    void PrepareStruct(const wxString& url, const wxString& redirectedUrl, const picojson::value& json);

    const TvPasswordChangeDialogParam& GetParam() const { return pcdp; }

protected:
    void m_bbJPOnButtonClick(wxCommandEvent& event) override;
    void m_bbENOnButtonClick(wxCommandEvent& event) override;
    void m_btnChangeOnButtonClick(wxCommandEvent& event) override;
    void m_btnCloseOnButtonClick(wxCommandEvent& event) override;

private:
    TvPasswordChangeDialogParam pcdp;
    bool exchangeRunning_ = false;
};

}  // namespace Tolvane
