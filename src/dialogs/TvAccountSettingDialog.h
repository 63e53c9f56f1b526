// The account setting dialog: user ID and password before the service's
// account (user settings) pages open in the browser. The logon runs against
// the account page's own parameters; after it the program ends.
#pragma once

#include "dialogs/TvDialogFrame.h"

#include <picojson.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace Tolvane {

/// Layout of the account setting dialog: its own heading picture, no locale
/// buttons, the two input boxes and the button row. Handlers only let the
/// event go on.
class TvAccountSettingDialogDef : public TvDialogFrameDef {
public:
    TvAccountSettingDialogDef(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(420, 250),
                              long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    ~TvAccountSettingDialogDef() override;

protected:
    wxStaticText* m_stUserID = nullptr;
    wxTextCtrl* m_txtUserID = nullptr;
    wxStaticText* m_stPassword = nullptr;
    wxTextCtrl* m_txtPassword = nullptr;
    wxButton* m_btnLogin = nullptr;
    wxButton* m_btnClose = nullptr;

    // Handler slots after the frame's JP and EN slots, in this order.
    virtual void m_btnLoginOnButtonClick(wxCommandEvent& event) { event.Skip(); }
    virtual void m_btnCloseOnButtonClick(wxCommandEvent& event) { event.Skip(); }
};

/// The account page's parameters as the dialog keeps them (`asdp`).
struct TvAccountSettingDialogParam {
    wxString url;            ///< the address the user asked for, or the login dialog's
    wxString redirectedUrl;  ///< where the account page (or the logon page) was reached
    wxString urlSvh;         ///< "url/svh"
    wxString urlSve;         ///< "url/sve"
    wxString reqkey;         ///< "reqkey"
    wxString keyVersion;     ///< "version"
    bool removeHistory = false;  ///< opened by the main window: the address leaves the recent list
};

class TvAccountSettingDialog : public TvAccountSettingDialogDef {
public:
    explicit TvAccountSettingDialog(wxWindow* parent);
    ~TvAccountSettingDialog() override;

    /// Keeps the page's parameters. Always true.
    bool PrepareDialog(const wxString& url, const wxString& redirectedUrl, const picojson::value& json,
                       bool removeHistory);

    /// The parameters as prepared.
    const TvAccountSettingDialogParam& GetParam() const { return asdp; }

protected:
    void m_bbJPOnButtonClick(wxCommandEvent& event) override;
    void m_bbENOnButtonClick(wxCommandEvent& event) override;
    void m_btnLoginOnButtonClick(wxCommandEvent& event) override;
    void m_btnCloseOnButtonClick(wxCommandEvent& event) override;

private:
    /// Takes `url` out of the recent addresses, in the file and in the record
    /// held in memory, so a later write of the record cannot bring it back.
    void RemoveFromHistory() const;

    TvAccountSettingDialogParam asdp;
    bool exchangeRunning_ = false;
};

}  // namespace Tolvane
