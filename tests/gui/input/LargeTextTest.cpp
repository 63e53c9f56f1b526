// The dialogs with text at 1.5 times (run with GDK_DPI_SCALE=1.5): a scaled
// window stays on the screen, and the fields show their text whole.
#include "InputSupport.h"
#include "Probes.h"

#include "base/Settings.h"
#include "dialogs/TvLoginDialog.h"
#include "dialogs/TvSettingDialog.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/textctrl.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

wxRect WorkArea(wxWindow* window)
{
    int display = wxDisplay::GetFromWindow(window);
    return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
}

// Whether the field shows `text` whole in its own font, inside the frame
// every GTK field draws around its text (at least 2 pixels a side).
bool Holds(wxTextCtrl* field, const wxString& text)
{
    const wxSize needed = field->GetTextExtent(text) + wxSize(4, 4);
    const wxSize has = field->GetSize();
    if (has.x >= needed.x && has.y >= needed.y) return true;
    ADD_FAILURE() << "field of " << has.x << " x " << has.y << " for \"" << text << "\", which needs " << needed.x
                  << " x " << needed.y;
    return false;
}

struct LargeText : ::testing::Test {
    ScopedAppData appData;
    SeamRecorder seams;
    void SetUp() override
    {
        GetTvProgSettings(0) = TvProgSettings();
        // The run must really be at 1.5 times, or the test shows nothing.
        ASSERT_EQ(Platform::ScreenPPI(), wxSize(144, 144));
    }
};

TEST_F(LargeText, SettingsDialogStaysOnTheScreenWithItsButtons)
{
    SettingsProbe dialog;
    dialog.PrepareDialog();
    dialog.Show();
    Settle();
    const wxRect area = WorkArea(&dialog);
    EXPECT_TRUE(area.Contains(dialog.GetRect()))
        << dialog.GetRect().y << " + " << dialog.GetRect().height << " past " << area.GetBottom();
    // OK and Cancel are within reach.
    for (wxWindow* button : {static_cast<wxWindow*>(dialog.m_btnOK), static_cast<wxWindow*>(dialog.m_btnCancel)}) {
        const wxRect onScreen(button->GetScreenPosition(), button->GetSize());
        EXPECT_TRUE(area.Contains(onScreen)) << onScreen.y;
    }
    EXPECT_TRUE(Holds(dialog.m_txtHttpProxyPort, wxT("65535")));
    EXPECT_TRUE(Holds(dialog.m_txtHttpsProxyPort, wxT("65535")));
    for (wxTextCtrl* field : {dialog.m_txtBrowserPath, dialog.m_txtHttpProxyAddress, dialog.m_txtHttpsProxyAddress})
        EXPECT_TRUE(Holds(field, wxT("proxy.example")));
    dialog.Hide();
}

TEST_F(LargeText, LoginDialogStaysOnTheScreen)
{
    LoginProbe dialog;
    dialog.Show();
    Settle();
    const wxRect area = WorkArea(&dialog);
    EXPECT_TRUE(area.Contains(dialog.GetRect()));
    EXPECT_TRUE(Holds(dialog.m_txtUserID, wxT("user01")));
    EXPECT_TRUE(Holds(dialog.m_txtPassword, wxT("password")));
    dialog.Hide();
}

}  // namespace
