// First page of the initial setting: the nine-character number from the
// notification mail, typed into three boxes of three characters.
#pragma once

#include "dialogs/NextPage.h"
#include "dialogs/TvInitialSettingPageDef.h"
#include "dialogs/TvLoginDialog.h"

#include <picojson.h>
#include <wx/textctrl.h>

namespace Tolvane {

/// Layout of the first page; handlers only let the event go on.
class TvInitialSetting1DialogDef : public TvInitialSettingPageDef {
public:
    TvInitialSetting1DialogDef(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                               const wxPoint& pos = wxDefaultPosition, long style = wxDEFAULT_DIALOG_STYLE);
    ~TvInitialSetting1DialogDef() override;

protected:
    wxStaticText* m_stNumber = nullptr;
    wxTextCtrl* m_txtNumber1 = nullptr;
    wxStaticText* m_stHyphen1 = nullptr;
    wxTextCtrl* m_txtNumber2 = nullptr;
    wxStaticText* m_stHyphen2 = nullptr;
    wxTextCtrl* m_txtNumber3 = nullptr;
    wxButton* m_btnNext = nullptr;
    wxButton* m_btnClose = nullptr;

    // Handler slots after the frame's JP and EN slots, in this order.
    virtual void m_txtNumber1OnText(wxCommandEvent& event) { event.Skip(); }
    virtual void m_txtNumber1OnTextEnter(wxCommandEvent& event) { event.Skip(); }
    virtual void m_txtNumber2OnText(wxCommandEvent& event) { event.Skip(); }
    virtual void m_txtNumber2OnTextEnter(wxCommandEvent& event) { event.Skip(); }
    virtual void m_txtNumber3OnText(wxCommandEvent& event) { event.Skip(); }
    virtual void m_txtNumber3OnTextEnter(wxCommandEvent& event) { event.Skip(); }
    virtual void m_btnNextOnButtonClick(wxCommandEvent& event) { event.Skip(); }
    virtual void m_btnCloseOnButtonClick(wxCommandEvent& event) { event.Skip(); }
};

/// The first page's parameters (`is1dp`).
struct TvInitialSetting1DialogParam {
    wxString redirectedUrl;  ///< address of the logon page
    wxString urlSve;         ///< service endpoint path
    wxString urlSvh;         ///< service page path
    wxString reqkey;         ///< request key of the logon page
    wxString number;         ///< the nine characters, once accepted
    picojson::value json;    ///< the number request's reply; null until then
};

class TvInitialSetting1Dialog : public TvInitialSetting1DialogDef {
public:
    explicit TvInitialSetting1Dialog(wxWindow* parent);
    ~TvInitialSetting1Dialog() override;

    /// Takes the logon page's address, endpoint, page path and request key,
    /// puts the focus in the first box. Always true.
    bool PrepareDialog(const TvLoginDialogParam& ldp);
    const TvInitialSetting1DialogParam& GetParam() const { return is1dp; }
    /// What shows the next page once the number is accepted (NextPage).
    void SetNextPage(std::function<void()> show) { next_.Set(std::move(show)); }

protected:
    void m_bbJPOnButtonClick(wxCommandEvent& event) override;
    void m_bbENOnButtonClick(wxCommandEvent& event) override;
    void m_txtNumber1OnText(wxCommandEvent& event) override;
    void m_txtNumber1OnTextEnter(wxCommandEvent& event) override;
    void m_txtNumber2OnText(wxCommandEvent& event) override;
    void m_txtNumber2OnTextEnter(wxCommandEvent& event) override;
    void m_txtNumber3OnText(wxCommandEvent& event) override;
    void m_txtNumber3OnTextEnter(wxCommandEvent& event) override;
    void m_btnNextOnButtonClick(wxCommandEvent& event) override;
    void m_btnCloseOnButtonClick(wxCommandEvent& event) override;

private:
    /// Enabled exactly when every box holds three characters.
    void UpdateNextButton();

    TvInitialSetting1DialogParam is1dp;
    bool exchangeRunning_ = false;
    NextPage next_;
};

}  // namespace Tolvane
