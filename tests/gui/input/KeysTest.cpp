// Escape and Enter in the client's dialogs, pressed as real keys: Escape works
// as the dialog's close or cancel button, Enter in a settings field as OK.
#include "InputSupport.h"
#include "Probes.h"

#include "app/TvAboutDialog.h"
#include "base/Settings.h"
#include "dialogs/TvDialogFrame.h"
#include "dialogs/TvLoginDialog.h"
#include "dialogs/TvSettingDialog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

struct Keys : ::testing::Test {
    ScopedAppData appData;
    SeamRecorder seams;
    void SetUp() override { GetTvProgSettings(0) = TvProgSettings(); }
    void TearDown() override { GetTvProgSettings(0) = TvProgSettings(); }
    bool FileExists() const { return wxFileExists(wxString::FromUTF8(appData.settingsFile())); }
};

TEST_F(Keys, SettingsDialogEscapeCancelsAndEnterConfirms)
{
    struct Case {
        const char* name;
        int key;
        bool fillHttp;   // proxy on with both HTTP fields filled (same proxy for all)
        bool closed;
        bool stored;
        size_t messages;
    };
    const Case cases[] = {
        {"Escape cancels", WXK_ESCAPE, true, true, false, 0},
        {"Enter confirms", WXK_RETURN, true, true, true, 0},
        // Enter is OK, so missing input is reported and the dialog stays.
        {"Enter with a missing port", WXK_RETURN, false, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetTvProgSettings(0) = TvProgSettings();
        std::remove(appData.settingsFile().c_str());
        seams.messages.clear();
        SettingsProbe dialog;
        dialog.PrepareDialog();
        const int result = ShowAndPress(dialog, dialog.m_txtHttpProxyAddress, c.key, [&] {
            dialog.m_chkUseProxy->SetValue(true);
            dialog.m_chkUseSameProxy->SetValue(true);
            dialog.UpdateProxyControls();
            dialog.m_txtHttpProxyAddress->ChangeValue(wxT("proxy.example"));
            dialog.m_txtHttpProxyPort->ChangeValue(c.fillHttp ? wxT("3128") : wxT(""));
        });
        EXPECT_EQ(result != kStillOpen, c.closed);
        EXPECT_EQ(FileExists(), c.stored);
        EXPECT_EQ(GetTvProgSettings(0).httpProxyAddress, c.stored ? wxT("proxy.example") : wxT(""));
        EXPECT_EQ(seams.messages.size(), c.messages);
    }
}

TEST_F(Keys, AboutBoxClosesOnEscape)
{
    TvAboutDialog about(nullptr);
    EXPECT_EQ(ShowAndPress(about, &about, WXK_ESCAPE), wxID_OK);
}

// A service dialog on the common frame, with the button row such dialogs have.
class FrameDialog : public TvDialogFrameDef {
public:
    explicit FrameDialog(const wxString& closeLabel)
        : TvDialogFrameDef(nullptr, wxID_ANY, wxT("frame"), wxDefaultPosition, wxSize(420, 300),
                           wxDEFAULT_DIALOG_STYLE)
    {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        m_btnRegister = new wxButton(m_pnlButton, wxID_ANY, wxT("登録"));
        row->Add(m_btnRegister, 0, wxALL, 5);
        m_btnClose = new wxButton(m_pnlButton, wxID_ANY, closeLabel);
        row->Add(m_btnClose, 0, wxALL, 5);
        m_pnlButton->SetSizer(row);
        m_field = new wxTextCtrl(m_pnlInput, wxID_ANY);
        FinishFrameLayout();
        m_btnRegister->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++registerClicks; });
        // As the service dialogs' "閉じる" does: a code of its own shows it was this button.
        m_btnClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            ++closeClicks;
            EndModal(kClosedByButton);
        });
    }
    static constexpr int kClosedByButton = 777;
    wxButton* m_btnRegister;
    wxButton* m_btnClose;
    wxTextCtrl* m_field;
    int registerClicks = 0;
    int closeClicks = 0;
};

TEST_F(Keys, ServiceDialogsCloseOnEscapeAsTheirCloseButton)
{
    struct Case {
        const char* name;
        const wchar_t* closeLabel;
        bool closeEnabled;
        int result;
        int closeClicks;
    };
    const Case cases[] = {
        {"閉じる", L"閉じる", true, FrameDialog::kClosedByButton, 1},
        {"キャンセル", L"キャンセル", true, FrameDialog::kClosedByButton, 1},
        // While the close button is disabled Escape does nothing either.
        {"close button disabled", L"閉じる", false, kStillOpen, 0},
        // Without a close button Escape closes as the close box does.
        {"no close button", L"次へ >", true, wxID_CANCEL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDialog dialog(c.closeLabel);
        dialog.m_btnClose->Enable(c.closeEnabled);
        EXPECT_EQ(ShowAndPress(dialog, dialog.m_field, WXK_ESCAPE), c.result);
        EXPECT_EQ(dialog.closeClicks, c.closeClicks);
        EXPECT_EQ(dialog.registerClicks, 0);
    }
}

TEST_F(Keys, DialogOpenedDuringAnExchangeHasTheOrdinaryCursor)
{
    wxBeginBusyCursor();  // as the main window's go does while its transition runs
    FrameDialog dialog(wxT("閉じる"));
    bool busyWhileShown = true;
    bool ownExchangeBusy = false;
    dialog.CallAfter([&] {
        busyWhileShown = wxIsBusy();
        // An exchange the dialog starts shows its own busy cursor.
        wxBeginBusyCursor();
        ownExchangeBusy = wxIsBusy();
        wxEndBusyCursor();
        dialog.EndModal(wxID_OK);
    });
    dialog.ShowModal();
    EXPECT_FALSE(busyWhileShown);
    EXPECT_TRUE(ownExchangeBusy);
    EXPECT_TRUE(wxIsBusy());  // the opener's exchange goes on
    wxEndBusyCursor();
    EXPECT_FALSE(wxIsBusy());
}

TEST_F(Keys, LoginDialogClosesOnEscape)
{
    LoginProbe login;
    EXPECT_EQ(ShowAndPress(login, login.m_txtUserID, WXK_ESCAPE), wxID_CANCEL);
    EXPECT_TRUE(seams.endStatuses.empty());
}

}  // namespace
