// The terminal registration dialog: shown when the service answers a target
// address with its registration page; greets the user by name and registers
// this PC with user ID and password. After a registration the service's
// completion page is open in the browser and the program ends.
#pragma once

#include "dialogs/TvDialogFrame.h"

#include <picojson.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace Tolvane {

/// Layout of the registration dialog; handlers only let the event go on.
class TvTerminalRegistrationDialogDef : public TvDialogFrameDef {
public:
    TvTerminalRegistrationDialogDef(wxWindow* parent, wxWindowID id = wxID_ANY,
                                    const wxString& title = wxEmptyString, const wxPoint& pos = wxDefaultPosition,
                                    const wxSize& size = wxSize(420, 360),
                                    long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    ~TvTerminalRegistrationDialogDef() override;

protected:
    wxPanel* m_pnlBreadCrumb = nullptr;
    wxStaticText* m_stStepRegistration = nullptr;  ///< "端末登録"
    wxStaticText* m_stStepComplete = nullptr;      ///< "登録完了"
    wxStaticText* m_stInfomation1 = nullptr;       ///< "[ %s 様 ]" until prepared
    wxStaticText* m_stInfomation2 = nullptr;
    wxStaticText* m_stUserID = nullptr;
    wxTextCtrl* m_txtUserID = nullptr;
    wxStaticText* m_stPassword = nullptr;
    wxTextCtrl* m_txtPassword = nullptr;
    wxButton* m_btnRegistration = nullptr;
    wxButton* m_btnClose = nullptr;

    // Handler slots after the frame's JP and EN slots, in this order.
    virtual void m_btnRegistrationOnButtonClick(wxCommandEvent& event) { event.Skip(); }
    virtual void m_btnCloseOnButtonClick(wxCommandEvent& event) { event.Skip(); }
};

/// The registration page's parameters (`trdp`).
struct TvTerminalRegistrationDialogParam {
    wxString url;            ///< the address the user asked for
    wxString redirectedUrl;  ///< where the registration page was reached
    wxString uname;          ///< "uname", percent-decoded: the user's display name
    wxString uparam;         ///< "u", sent back unchanged
    wxString urlSvh;         ///< "url/svh": path of the completion page
    wxString urlSve;         ///< "url/sve": full address of the endpoint
    wxString pubkey;         ///< "pubkey", percent-decoded
    wxString keyVersion;     ///< "version"
};

class TvTerminalRegistrationDialog : public TvTerminalRegistrationDialogDef {
public:
    explicit TvTerminalRegistrationDialog(wxWindow* parent);
    ~TvTerminalRegistrationDialog() override;

    /// Keeps the page's parameters and puts the user's name into the greeting. Always true.
    bool PrepareDialog(const wxString& url, const wxString& redirectedUrl, const picojson::value& json);
    const TvTerminalRegistrationDialogParam& GetParam() const { return trdp; }

protected:
    void m_bbJPOnButtonClick(wxCommandEvent& event) override;
    void m_bbENOnButtonClick(wxCommandEvent& event) override;
    void m_btnRegistrationOnButtonClick(wxCommandEvent& event) override;
    void m_btnCloseOnButtonClick(wxCommandEvent& event) override;

private:
    TvTerminalRegistrationDialogParam trdp;
    bool exchangeRunning_ = false;
};

}  // namespace Tolvane
