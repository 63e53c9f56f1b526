// Second page of the initial setting: user ID and password from the
// notification mail; "登録" registers this PC.
#pragma once

#include "dialogs/TvInitialSetting1Dialog.h"

#include <picojson.h>
#include <wx/textctrl.h>

namespace Tolvane {

/// Layout of the second page; handlers only let the event go on.
class TvInitialSetting2DialogDef : public TvInitialSettingPageDef {
public:
    TvInitialSetting2DialogDef(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                               const wxPoint& pos = wxDefaultPosition, long style = wxDEFAULT_DIALOG_STYLE);
    ~TvInitialSetting2DialogDef() override;

protected:
    wxStaticText* m_stUserID = nullptr;
    wxTextCtrl* m_txtUserID = nullptr;
    wxStaticText* m_stPassword = nullptr;
    wxTextCtrl* m_txtPassword = nullptr;
    wxButton* m_btnRegister = nullptr;
    wxButton* m_btnClose = nullptr;

    // Handler slots after the frame's JP and EN slots, in this order.
    virtual void m_txtUserIDOnText(wxCommandEvent& event) { event.Skip(); }
    virtual void m_txtUserIDOnTextEnter(wxCommandEvent& event) { event.Skip(); }
    virtual void m_txtPasswordOnText(wxCommandEvent& event) { event.Skip(); }
    virtual void m_txtPasswordOnTextEnter(wxCommandEvent& event) { event.Skip(); }
    virtual void m_btnRegisterOnButtonClick(wxCommandEvent& event) { event.Skip(); }
    virtual void m_btnCloseOnButtonClick(wxCommandEvent& event) { event.Skip(); }
};

/// The second page's parameters (`is2dp`).
struct TvInitialSetting2DialogParam {
    wxString url;         ///< address of the logon page
    wxString urlSve;
    wxString urlSvh;
    wxString reqkey;
    wxString pubkey;      ///< the service's public key, percent-decoded
    wxString uparam;      ///< "u", sent back unchanged
    wxString keyVersion;  ///< "version" of the number request's reply
    wxString userId;      ///< stored once the registration succeeded
    wxString password;    ///< stored once the registration succeeded
};

class TvInitialSetting2Dialog : public TvInitialSetting2DialogDef {
public:
    explicit TvInitialSetting2Dialog(wxWindow* parent);
    ~TvInitialSetting2Dialog() override;

    /// Takes the first page's parameters and the number request's reply. Always true.
    bool PrepareDialog(const TvInitialSetting1DialogParam& is1dp, const picojson::value& json);
    const TvInitialSetting2DialogParam& GetParam() const { return is2dp; }
    /// What shows the next page once the PC is registered (NextPage).
    void SetNextPage(std::function<void()> show) { next_.Set(std::move(show)); }

protected:
    void m_bbJPOnButtonClick(wxCommandEvent& event) override;
    void m_bbENOnButtonClick(wxCommandEvent& event) override;
    void m_txtUserIDOnText(wxCommandEvent& event) override;
    void m_txtUserIDOnTextEnter(wxCommandEvent& event) override;
    void m_txtPasswordOnText(wxCommandEvent& event) override;
    void m_txtPasswordOnTextEnter(wxCommandEvent& event) override;
    void m_btnRegisterOnButtonClick(wxCommandEvent& event) override;
    void m_btnCloseOnButtonClick(wxCommandEvent& event) override;

private:
    /// Enabled exactly when neither box is empty.
    void UpdateRegisterButton();

    TvInitialSetting2DialogParam is2dp;
    bool exchangeRunning_ = false;
    NextPage next_;
};

}  // namespace Tolvane
