// The login dialog: takes user ID and password for the service's logon page,
// runs the logon and ends the program once the browser is on its way.
#pragma once

#include "dialogs/TvDialogFrame.h"

#include <picojson.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace Tolvane {

/// Layout of the login dialog: builds the controls inside the common frame and
/// declares the handlers, each of which only lets the event go on.
class TvLoginDialogDef : public TvDialogFrameDef {
public:
    TvLoginDialogDef(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(420, 290),
                     long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    ~TvLoginDialogDef() override;

protected:
    wxStaticText* m_stUserID = nullptr;
    wxTextCtrl* m_txtUserID = nullptr;
    wxStaticText* m_stPassword = nullptr;
    wxTextCtrl* m_txtPassword = nullptr;
    wxStaticText* m_stChangePassword = nullptr;
    wxHyperlinkCtrl* m_hlChangePassword = nullptr;
    wxStaticText* m_stAccountSetting = nullptr;
    wxHyperlinkCtrl* m_hlAccountSetting = nullptr;
    wxStaticText* m_stForgotPassword = nullptr;
    wxHyperlinkCtrl* m_hlForgotPassword = nullptr;
    wxStaticText* m_stViewPcInfo = nullptr;
    wxHyperlinkCtrl* m_hlViewPcInfo = nullptr;
    wxStaticText* m_stInitialSetting = nullptr;
    wxHyperlinkCtrl* m_hlInitialSetting = nullptr;
    wxButton* m_btnLogin = nullptr;
    wxCheckBox* m_chkStoreUserInfo = nullptr;

    // Handler slots after the frame's JP and EN slots, in this order.
    virtual void m_txtUserIDOnTextEnter(wxCommandEvent& event) { event.Skip(); }
    virtual void m_txtPasswordOnTextEnter(wxCommandEvent& event) { event.Skip(); }
    virtual void m_hlChangePasswordOnHyperlink(wxHyperlinkEvent& event) { event.Skip(); }
    virtual void m_hlAccountSettingOnHyperlink(wxHyperlinkEvent& event) { event.Skip(); }
    virtual void m_hlForgotPasswordOnHyperlink(wxHyperlinkEvent& event) { event.Skip(); }
    virtual void m_hlViewPcInfoOnHyperlink(wxHyperlinkEvent& event) { event.Skip(); }
    virtual void m_hlInitialSettingOnHyperlink(wxHyperlinkEvent& event) { event.Skip(); }
    virtual void m_btnLoginOnButtonClick(wxCommandEvent& event) { event.Skip(); }
};

/// The logon page's parameters as the login dialog keeps them (`ldp`).
struct TvLoginDialogParam {
    wxString url;              ///< the address the user chose
    wxString redirectedUrl;    ///< the address finally reached
    wxString type;             ///< "type" (kept, not used further)
    bool ssoEnable = false;          ///< "sso_enable"
    bool reissuepwdEnable = false;   ///< "reissuepwd_enable"
    bool pwdChangeEnable = false;    ///< "pwd_change_enable"
    bool viewpcinfoEnable = false;   ///< "viewpcinfo_enable" (kept, not used further)
    wxString urlSvh;           ///< "url/svh"
    wxString urlSve;           ///< "url/sve"
    wxString userconfig;       ///< "userconfig"
    wxString reqkey;           ///< "reqkey"
    bool saveUserinfoEnable = false;  ///< "saveUserinfoEnable" (a JSON number not 0)
    wxString keyVersion;       ///< "version"
};

/// Fills a parameter record from the logon page's JSON object; checks nothing.
void FillLoginDialogParam(TvLoginDialogParam& param, const wxString& url, const wxString& redirectedUrl,
                          const picojson::value& json);

class TvLoginDialog : public TvLoginDialogDef {
public:
    explicit TvLoginDialog(wxWindow* parent);
    ~TvLoginDialog() override;

    /// Keeps the page's parameters, shows the rows the page allows, fills the
    /// remembered user ID and places the focus. Always true.
    bool PrepareDialog(const wxString& url, const wxString& redirectedUrl, const picojson::value& json);
    /// Fills `ldp` from the page's JSON object.
    void PrepareStruct(const wxString& url, const wxString& redirectedUrl, const picojson::value& json);

    /// The parameters as prepared.
    const TvLoginDialogParam& GetParam() const { return ldp; }

protected:
    void m_bbJPOnButtonClick(wxCommandEvent& event) override;
    void m_bbENOnButtonClick(wxCommandEvent& event) override;
    void m_txtUserIDOnTextEnter(wxCommandEvent& event) override;
    void m_txtPasswordOnTextEnter(wxCommandEvent& event) override;
    void m_hlChangePasswordOnHyperlink(wxHyperlinkEvent& event) override;
    void m_hlAccountSettingOnHyperlink(wxHyperlinkEvent& event) override;
    void m_hlForgotPasswordOnHyperlink(wxHyperlinkEvent& event) override;
    void m_hlViewPcInfoOnHyperlink(wxHyperlinkEvent& event) override;
    void m_hlInitialSettingOnHyperlink(wxHyperlinkEvent& event) override;
    void m_btnLoginOnButtonClick(wxCommandEvent& event) override;

private:
    /// The login button's work, shared with Enter in the password field.
    void Login();

    TvLoginDialogParam ldp;
    picojson::value json_;
    bool exchangeRunning_ = false;
};

}  // namespace Tolvane
