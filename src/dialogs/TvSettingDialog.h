// The settings dialog: edits the browser path and the proxy settings of the
// process-wide settings record and writes the settings file on OK.
#pragma once

#include "base/Settings.h"
#include "dialogs/TvSettingDialogDef.h"

namespace Tolvane {

class TvSettingDialog : public TvSettingDialogDef {
public:
    /// Builds the layout titled "設定" and scales it for the screen density.
    explicit TvSettingDialog(wxWindow* parent);

    /// Attaches the port validators and loads the record as held in memory; true.
    bool PrepareDialog();

    /// Puts the record's values into the controls.
    void LoadSettings(const TvProgSettings& settings);
    /// Enables the proxy fields for the states of the two proxy check boxes.
    void UpdateProxyControls();
    /// True when every required field is filled; otherwise shows one line per
    /// missing field in a "確認" box and returns false.
    bool ValidateInput();
    /// Copies the controls' values into the record (other fields stay).
    void StoreSettings(TvProgSettings& settings);

    /// Full path of the browser typed or chosen: a command name is looked up
    /// on PATH; empty when no such program exists.
    static wxString ResolveBrowserPath(const wxString& typed);

protected:
    void m_chkUseDefaultBrowserOnCheckBox(wxCommandEvent& event) override;
    void m_btnReferBrowserPathOnButtonClick(wxCommandEvent& event) override;
    void m_btnClearBrowserPathOnButtonClick(wxCommandEvent& event) override;
    void m_chkUseProxyOnCheckBox(wxCommandEvent& event) override;
    void m_chkUseSameProxyOnCheckBox(wxCommandEvent& event) override;
    void m_btnDumpOnButtonClick(wxCommandEvent& event) override;
    void m_btnOKOnButtonClick(wxCommandEvent& event) override;
    void m_btnCancelOnButtonClick(wxCommandEvent& event) override;

private:
    /// Enables the browser path row exactly when the default browser is not used.
    void UpdateBrowserControls();
};

}  // namespace Tolvane
