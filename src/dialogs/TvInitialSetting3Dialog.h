// Last page of the initial setting: the PC is registered; "利用開始" logs the
// user on with the credentials of the second page and ends the program.
#pragma once

#include "dialogs/TvInitialSetting2Dialog.h"

namespace Tolvane {

/// Layout of the last page; the handler only lets the event go on.
class TvInitialSetting3DialogDef : public TvInitialSettingPageDef {
public:
    TvInitialSetting3DialogDef(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                               const wxPoint& pos = wxDefaultPosition, long style = wxDEFAULT_DIALOG_STYLE);
    ~TvInitialSetting3DialogDef() override;

protected:
    wxButton* m_btnStart = nullptr;

    // Handler slot after the frame's JP and EN slots.
    virtual void m_btnStartOnButtonClick(wxCommandEvent& event) { event.Skip(); }
};

/// The last page's parameters (`is3dp`), copied from the second page's.
struct TvInitialSetting3DialogParam {
    wxString url;
    wxString urlSve;
    wxString urlSvh;
    wxString reqkey;
    wxString keyVersion;
    wxString userId;
    wxString password;
};

class TvInitialSetting3Dialog : public TvInitialSetting3DialogDef {
public:
    explicit TvInitialSetting3Dialog(wxWindow* parent);
    ~TvInitialSetting3Dialog() override;

    /// Takes the second page's parameters. Always true.
    bool PrepareDialog(const TvInitialSetting2DialogParam& is2dp);
    const TvInitialSetting3DialogParam& GetParam() const { return is3dp; }

protected:
    void m_bbJPOnButtonClick(wxCommandEvent& event) override;
    void m_bbENOnButtonClick(wxCommandEvent& event) override;
    void m_btnStartOnButtonClick(wxCommandEvent& event) override;

private:
    TvInitialSetting3DialogParam is3dp;
    bool exchangeRunning_ = false;
};

/// Runs the three pages in turn with `parent` (the login dialog) as their
/// parent, starting from the logon page's parameters. Returns when the user
/// closed a page; after a logon from the last page the program has ended.
void RunInitialSettingWizard(wxWindow* parent, const TvLoginDialogParam& ldp);

}  // namespace Tolvane
