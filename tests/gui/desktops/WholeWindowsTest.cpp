// Every window of the client as a user first sees it, on the desktop the run
// was started on (on-desktop.sh: a bare X server, openbox, or GNOME's Wayland
// compositor; text at 1.5 times, GTK scale 2 or a dark theme by environment):
// each shown control lies inside its window's client area, the window cannot
// be made smaller than its content, text stands out from what it is drawn on,
// and a window with a parent opens over it.
#include "app/Pictures.h"
#include "app/TvAboutDialog.h"
#include "app/TvMainUrlFrame.h"
#include "base/Scaling.h"
#include "base/Settings.h"
#include "dialogs/TvAccountSettingDialog.h"
#include "dialogs/TvInitialSetting3Dialog.h"
#include "dialogs/TvLoginDialog.h"
#include "dialogs/TvPasswordChangeDialog.h"
#include "dialogs/TvReissuePasswordDialog.h"
#include "dialogs/TvSettingDialog.h"
#include "dialogs/TvTerminalRegistrationDialog.h"
#include "platform/MessageDialog.h"
#include "platform/Seams.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtk/gtk.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

wxString Desktop()
{
    const char* d = std::getenv("TOLVANE_DESKTOP");
    return d ? wxString(d) : wxString("plain");
}

/// Turns the event loop until the window's size and place have stayed the same
/// for a while: a window manager or compositor configures a window on its own
/// time. A guard against a hang, not a timing check.
void SettleWindow(wxTopLevelWindow* window)
{
    wxRect last;
    wxSize lastClient;
    int same = 0;
    for (int i = 0; i < 400 && same < 8; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
        const wxRect now = window->GetRect();
        const wxSize client = window->GetClientSize();
        same = (now == last && client == lastClient) ? same + 1 : 0;
        last = now;
        lastClient = client;
    }
}

/// Whether a one-line field shows three digits whole: GTK scrolls the text of
/// a field too narrow for it, and its first digit leaves the field.
void CheckHoldsThreeDigits(wxTextCtrl* field, const wxString& what)
{
    const wxString before = field->GetValue();
    field->ChangeValue(wxT("680"));
    field->SetInsertionPointEnd();
    for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
    int scrolled = -1;
    g_object_get(field->GetHandle(), "scroll-offset", &scrolled, nullptr);
    EXPECT_EQ(scrolled, 0) << what << " cuts off the start of \"680\" (" << field->GetSize().x << " wide)";
    field->ChangeValue(before);
}

/// Where a control lies in its top-level window's client area.
wxRect InClientArea(wxTopLevelWindow* top, wxWindow* w)
{
    return wxRect(top->ScreenToClient(w->GetScreenPosition()), w->GetSize());
}

double Luminance(const wxColour& c)
{
    auto channel = [](unsigned char v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.Red()) + 0.7152 * channel(c.Green()) + 0.0722 * channel(c.Blue());
}

/// Contrast ratio of two colours (1 for equal colours, 21 for black on white).
double Contrast(const wxColour& a, const wxColour& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The colour the client set for what a window is drawn on: its own
/// background, else the nearest parent's; invalid where the theme's shows.
wxColour OwnBackground(wxWindow* w)
{
    for (wxWindow* p = w; p != nullptr && !p->IsTopLevel(); p = p->GetParent()) {
        if (p->UseBgCol()) return p->GetBackgroundColour();
    }
    return wxColour();
}

/// Asks GTK itself for a window of 1 x 1, as a user dragging its edge would:
/// the size hints the window carries must keep it at its content's size.
void ShrinkAsFarAsGtkLets(wxTopLevelWindow* window)
{
    ASSERT_TRUE(GTK_IS_WINDOW(window->GetHandle()));
    gtk_window_resize(GTK_WINDOW(window->GetHandle()), 1, 1);
    SettleWindow(window);
}

/// Saves the screen when TOLVANE_SHOT_DIR names a folder (to look at a run).
void Shoot(const wxString& name)
{
    const char* dir = std::getenv("TOLVANE_SHOT_DIR");
    const char* x = std::getenv("TOLVANE_X_DISPLAY");
    if (dir == nullptr || x == nullptr) return;
    // A compositor shows a window a little after the client has drawn it.
    for (int i = 0; i < 60; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    const std::string command = std::string("DISPLAY=") + x + " import -window root '" + dir + "/" +
                                std::string(name.utf8_str()) + ".png' 2>/dev/null";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "no screenshot: " << command;
}

/// Everything a user must be able to see and reach in one shown window.
void CheckWhole(wxTopLevelWindow* top, wxWindow* opener, const wxString& name)
{
    SCOPED_TRACE(std::string(name.utf8_str()));
    SettleWindow(top);
    Shoot(name);
    const wxSize client = top->GetClientSize();
    ASSERT_NE(top->GetSizer(), nullptr);
    const wxSize needs = top->GetSizer()->GetMinSize();
    std::printf("%-28s client %4d x %4d  content %4d x %4d  outer %4d x %4d\n",
                static_cast<const char*>(name.utf8_str()), client.x, client.y, needs.x, needs.y, top->GetSize().x,
                top->GetSize().y);

    // The run really is on the desktop it names: decorated by a window manager
    // or by the client itself under Wayland, bare without one.
    if (Desktop() == "plain") {
        EXPECT_EQ(top->GetSize(), client);
    } else {
        EXPECT_GT(top->GetSize().y, client.y) << "no title bar";
    }
    EXPECT_EQ(wxGetDisplayInfo().type == wxDisplayWayland, Desktop() == "wayland");

    EXPECT_GE(client.x, needs.x);
    EXPECT_GE(client.y, needs.y);
    // (A window without a resizable border keeps its size: CheckCannotShrink.)
    if (top->HasFlag(wxRESIZE_BORDER)) {
        const wxSize minimum = top->GetMinClientSize();
        EXPECT_GE(minimum.x, needs.x) << "the window may be made narrower than its content";
        EXPECT_GE(minimum.y, needs.y) << "the window may be made lower than its content";
    }

    const wxRect area(wxPoint(0, 0), client);
    std::function<void(wxWindow*)> visit = [&](wxWindow* parent) {
        for (wxWindow* w : parent->GetChildren()) {
            if (w->IsTopLevel() || !w->IsShownOnScreen()) continue;
            const wxRect r = InClientArea(top, w);
            const bool control = dynamic_cast<wxControl*>(w) != nullptr;
            const wxString what = w->GetClassInfo()->GetClassName() + wxString(" \"") +
                                  (control ? w->GetLabel() : wxString()) + "\"";
            EXPECT_TRUE(area.Contains(r)) << what << " at " << r.x << "," << r.y << " " << r.width << " x "
                                          << r.height << " outside " << client.x << " x " << client.y;
            if (control) {
                EXPECT_TRUE(r.width > 0 && r.height > 0) << what << " has no room";
            }
            if (auto* field = dynamic_cast<wxTextCtrl*>(w); field != nullptr && !field->IsMultiLine()) {
                // A line of its own text fits inside the field's frame.
                EXPECT_GE(r.height, field->GetCharHeight() + 4) << what << " too low for its text";
                CheckHoldsThreeDigits(field, what);
            }
            // Where the client colours a text or what it stands on, the two
            // stay apart in any theme (the theme's own pairs are the theme's).
            const wxColour under = OwnBackground(w);
            if ((dynamic_cast<wxStaticText*>(w) != nullptr || dynamic_cast<wxCheckBox*>(w) != nullptr) &&
                (w->UseForegroundColour() || under.IsOk())) {
                const wxColour back = under.IsOk() ? under : top->GetBackgroundColour();
                EXPECT_GE(Contrast(w->GetForegroundColour(), back), 3.0)
                    << what << " hard to read: " << w->GetForegroundColour().GetAsString() << " on "
                    << back.GetAsString();
            }
            visit(w);
        }
    };
    visit(top);

    // A window with a parent opens over it (a compositor places windows
    // itself, and only tells a client the parent it was given).
    if (opener != nullptr) {
        EXPECT_EQ(top->GetParent(), opener);
        if (Desktop() != "wayland") {
            const wxPoint mid = top->GetScreenRect().GetPosition() + top->GetSize() / 2;
            const wxPoint over = opener->GetScreenRect().GetPosition() + opener->GetSize() / 2;
            const wxRect screen = wxDisplay(0u).GetClientArea();
            if (IsTextScaled()) {
                // Centred at its design size, then grown to the right and down.
                EXPECT_TRUE(top->GetScreenRect().Contains(over)) << "not over its parent";
            } else if (screen.Contains(wxRect(over - top->GetSize() / 2, top->GetSize()))) {
                // Centred, unless the screen's edge holds it back.
                // (Give or take a title bar: wx centres some sizes with, some without it.)
                EXPECT_LE(std::abs(mid.x - over.x), 30) << "not centred on its parent";
                EXPECT_LE(std::abs(mid.y - over.y), 30) << "not centred on its parent";
            }
        }
    }

}

/// However the user drags its edges, the content stays whole.
void CheckCannotShrink(wxTopLevelWindow* top, const wxString& name)
{
    SCOPED_TRACE(std::string(name.utf8_str()));
    const wxSize needs = top->GetSizer()->GetMinSize();
    ShrinkAsFarAsGtkLets(top);
    EXPECT_GE(top->GetClientSize().x, needs.x) << "shrunk below its content";
    EXPECT_GE(top->GetClientSize().y, needs.y) << "shrunk below its content";
}

picojson::value Json(const std::string& text)
{
    picojson::value v;
    EXPECT_TRUE(picojson::parse(v, text).empty()) << text;
    return v;
}

struct FrameProbe : TvMainUrlFrame {
    FrameProbe() : TvMainUrlFrame(nullptr) {}
    using TvMainUrlFrameDef::m_btnMenu;
};

struct WholeWindows : ::testing::Test {
    ScopedAppData appData;
    SeamRecorder seams;
    FrameProbe* main = nullptr;
    TvLoginDialog* login = nullptr;

    void SetUp() override
    {
        GetTvProgSettings(0) = TvProgSettings();
        main = new FrameProbe();
        main->Show();
        SettleWindow(main);
        login = new TvLoginDialog(main);
        // Every row the service can ask for, and the check box.
        login->PrepareDialog(
            wxT("http://127.0.0.1:1/site"), wxT("http://127.0.0.1:1/tolvane/svh?toid=login"),
            Json(R"({"pwd_change_enable":true,"sso_enable":true,"reissuepwd_enable":true,"saveUserinfoEnable":1})"));
        login->Show();
    }
    void TearDown() override
    {
        login->Destroy();
        main->Destroy();
        wxTheApp->Yield(true);
    }
};

TEST_F(WholeWindows, EveryWindowShowsItsContentWhole)
{
    CheckWhole(main, nullptr, wxT("main window"));
    // The menu button's picture stands out from the button in any theme.
    {
        const wxImage picture = main->m_btnMenu->GetBitmapLabel().ConvertToImage();
        double sum = 0;
        int count = 0;
        for (int y = 0; y < picture.GetHeight(); ++y)
            for (int x = 0; x < picture.GetWidth(); ++x)
                if (!picture.HasAlpha() || picture.GetAlpha(x, y) > 128) {
                    sum += Luminance(wxColour(picture.GetRed(x, y), picture.GetGreen(x, y), picture.GetBlue(x, y)));
                    ++count;
                }
        ASSERT_GT(count, 0);
        const double ink = sum / count, button = Luminance(main->m_btnMenu->GetBackgroundColour());
        EXPECT_GE((std::max(ink, button) + 0.05) / (std::min(ink, button) + 0.05), 3.0) << "menu picture fades";
    }
    CheckWhole(login, main, wxT("login dialog"));

    struct Case {
        const char* name;
        bool overLogin;  // opened from the login dialog, else from the main window
        std::function<wxTopLevelWindow*(wxWindow* parent)> open;
    };
    const std::string page = R"({"url/sve":"/sve","url/svh":"/svh","reqkey":"RK","version":"3"})";
    const Case cases[] = {
        {"about box", false, [](wxWindow* p) { return new TvAboutDialog(p); }},
        {"settings dialog", false,
         [](wxWindow* p) {
             auto* d = new TvSettingDialog(p);
             d->PrepareDialog();
             return d;
         }},
        {"wizard page 1", true,
         [](wxWindow* p) {
             auto* d = new TvInitialSetting1Dialog(p);
             d->PrepareDialog(TvLoginDialogParam());
             return d;
         }},
        {"wizard page 2", true,
         [](wxWindow* p) {
             auto* d = new TvInitialSetting2Dialog(p);
             d->PrepareDialog(TvInitialSetting1DialogParam(), Json(R"({"version":"3"})"));
             return d;
         }},
        {"wizard page 3", true,
         [](wxWindow* p) {
             auto* d = new TvInitialSetting3Dialog(p);
             d->PrepareDialog(TvInitialSetting2DialogParam());
             return d;
         }},
        {"registration dialog", false,
         [&](wxWindow* p) {
             auto* d = new TvTerminalRegistrationDialog(p);
             d->PrepareDialog(wxT("http://127.0.0.1:1/r"), wxT("http://127.0.0.1:1/r"),
                              Json(R"({"uname":"%E5%B1%B1%E7%94%B0%20%E5%A4%AA%E9%83%8E","version":"3"})"));
             return d;
         }},
        {"account dialog", false,
         [&](wxWindow* p) {
             auto* d = new TvAccountSettingDialog(p);
             d->PrepareDialog(wxT("http://127.0.0.1:1/a"), wxT("http://127.0.0.1:1/a"), Json(page), true);
             return d;
         }},
        {"password change dialog", true,
         [&](wxWindow* p) {
             auto* d = new TvPasswordChangeDialog(p);
             d->PrepareDialog(wxT("http://127.0.0.1:1/p"), wxT("http://127.0.0.1:1/p"), Json(page));
             return d;
         }},
        {"reissue page 1", true,
         [&](wxWindow* p) {
             auto* d = new TvReissuePassword1Dialog(p);
             d->PrepareDialog(wxT("http://127.0.0.1:1/p"), wxT("http://127.0.0.1:1/p"), Json(page));
             return d;
         }},
        {"reissue page 2", false,
         [&](wxWindow* p) {
             auto* d = new TvReissuePassword2Dialog(p);
             d->PrepareDialog(wxT("http://127.0.0.1:1/p"), wxT("http://127.0.0.1:1/p"), Json(page));
             return d;
         }},
    };
    for (const Case& c : cases) {
        wxWindow* parent = c.overLogin ? static_cast<wxWindow*>(login) : main;
        wxTopLevelWindow* window = c.open(parent);
        window->Show();
        CheckWhole(window, parent, c.name);
        CheckCannotShrink(window, c.name);
        window->Destroy();
        wxTheApp->Yield(true);
    }
    CheckCannotShrink(login, wxT("login dialog"));
    CheckCannotShrink(main, wxT("main window"));
}

// A message box opens over the dialog the user works in, whoever raised it
// (the exchanges show theirs without naming a window), and shows its text whole.
TEST_F(WholeWindows, MessageBoxesOpenWholeOverTheDialog)
{
    Seams::ResetHooks();
    const wxString texts[] = {
        wxT("この端末は登録されていません。"),
        wxT("サーバーに接続できませんでした。\nhttp://127.0.0.1:1/tolvane/svh?toid=login&reqkey=0123456789abcdef"
            "0123456789abcdef0123456789abcdef&cl=sa\nネットワークの設定を確認して下さい。"),
    };
    int shown = 0;
    login->CallAfter([&] {
        for (const wxString& text : texts) {
            login->CallAfter([&] {
                for (wxWindow* w : wxTopLevelWindows) {
                    auto* box = dynamic_cast<MessageDialog*>(w);
                    if (box == nullptr || !box->IsModal()) continue;
                    ++shown;
                    const wxString name = wxString::Format(wxT("message box %d"), shown);
                    CheckWhole(box, login, name);
                    CheckCannotShrink(box, name);
                    box->EndModal(wxID_OK);
                }
            });
            Seams::MessageBox(text, wxT("メッセージ"), wxOK | wxICON_ERROR, nullptr);
        }
        login->EndModal(wxID_CANCEL);
    });
    login->Hide();
    login->ShowModal();
    EXPECT_EQ(shown, 2);
}

}  // namespace
