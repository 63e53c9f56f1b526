// The client's windows with their controls opened to the tests.
#pragma once

#include "app/TvMainUrlFrame.h"
#include "dialogs/TvLoginDialog.h"
#include "dialogs/TvSettingDialog.h"

namespace Tolvane {
namespace Testing {

// The using-declarations make inherited controls public here, so a test can set and read them
// directly while the window's behaviour stays that of the real class.
struct FrameProbe : TvMainUrlFrame {
    FrameProbe() : TvMainUrlFrame(nullptr) {}
    using TvMainUrlFrameDef::m_bcbUrl;
    using TvMainUrlFrameDef::m_btnFavorite;
    using TvMainUrlFrameDef::m_btnGo;
    using TvMainUrlFrameDef::m_btnMenu;
    /// Sends a command event as the control itself would.
    void Send(wxEventType type, wxWindow* source)
    {
        // Handlers are matched by the id and may ask for the event's object, so both are filled
        // in. The event is processed at once rather than queued: when Send returns, the handlers
        // have run.
        wxCommandEvent e(type, source->GetId());
        e.SetEventObject(source);
        source->ProcessWindowEvent(e);
    }
};

struct LoginProbe : TvLoginDialog {
    LoginProbe() : TvLoginDialog(nullptr) {}
    using TvLoginDialogDef::m_btnLogin;
    using TvLoginDialogDef::m_txtPassword;
    using TvLoginDialogDef::m_txtUserID;
};

// A test sets the fields, calls UpdateProxyControls after changing the proxy boxes, and then
// ClickOK.
struct SettingsProbe : TvSettingDialog {
    SettingsProbe() : TvSettingDialog(nullptr) {}
    using TvSettingDialog::m_btnCancel;
    using TvSettingDialog::m_btnOK;
    using TvSettingDialog::m_chkUseDefaultBrowser;
    using TvSettingDialog::m_chkUseProxy;
    using TvSettingDialog::m_chkUseSameProxy;
    using TvSettingDialog::m_txtBrowserPath;
    using TvSettingDialog::m_txtExcludeAddress;
    using TvSettingDialog::m_txtHttpProxyAddress;
    using TvSettingDialog::m_txtHttpProxyPort;
    using TvSettingDialog::m_txtHttpsProxyAddress;
    using TvSettingDialog::m_txtHttpsProxyPort;
    /// Clicks OK as the user would.
    void ClickOK()
    {
        // The click is handled before ClickOK returns, so the caller can ask straight afterwards
        // whether the dialog is still modal.
        wxCommandEvent click(wxEVT_BUTTON, m_btnOK->GetId());
        click.SetEventObject(m_btnOK);
        m_btnOK->ProcessWindowEvent(click);
    }
};

}  // namespace Testing
}  // namespace Tolvane
