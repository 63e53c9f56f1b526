// The box that gives the user an address to open by hand: the address whole,
// as a text the keyboard reaches, the box as tall as the wrapped address
// needs and no taller, and a button that copies it.
#include "InputSupport.h"

#include "exchanges/Transition.h"
#include "platform/AddressDialog.h"
#include "platform/Seams.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>

#include <algorithm>
#include <vector>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

const wxString kLead = wxT("ブラウザを起動できませんでした。\n次のアドレスをブラウザで開いて下さい。");

wxString HandBackAddress(size_t keyLength)
{
    return wxT("http://127.0.0.1:35105/tolvane/svh?reqkey=") + wxString(wxT('k'), keyLength) +
           wxT("&toid=w.WRtnResult&cl=sa");
}

void ShowUp(wxDialog& box)
{
    box.Show();
    WaitFor([&] { return box.IsShownOnScreen(); });
    Settle();
}

// The text below `top` that reads `text`, or null.
wxStaticText* FindText(wxWindow* top, const wxString& text)
{
    for (wxWindow* child : top->GetChildren()) {
        auto* label = dynamic_cast<wxStaticText*>(child);
        if (label != nullptr && label->GetLabelText() == text) return label;
        if (wxStaticText* below = FindText(child, text)) return below;
    }
    return nullptr;
}

// The focus after each of `count` presses of Tab.
std::vector<wxWindow*> TabStops(wxWindow* over, int count)
{
    wxUIActionSimulator sim;
    // Without a window manager the keys go to the window under the pointer.
    const wxRect area = over->GetScreenRect();
    sim.MouseMove(area.GetLeft() + area.GetWidth() / 2, area.GetTop() + 3);
    Settle();
    std::vector<wxWindow*> stops;
    for (int i = 0; i < count; ++i) {
        wxWindow* from = wxWindow::FindFocus();
        sim.Char(WXK_TAB);
        WaitFor([from] { return wxWindow::FindFocus() != from; });
        stops.push_back(wxWindow::FindFocus());
    }
    return stops;
}

// Lines of `text` broken between any two characters within `width` pixels,
// measured apart from the toolkit's layout.
int WrappedLines(wxWindow* window, const wxString& text, int width)
{
    wxClientDC dc(window);
    dc.SetFont(window->GetFont());
    wxArrayInt ends;
    if (!dc.GetPartialTextExtents(text, ends)) return 0;
    int lines = 1;
    int lineStart = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
        if (ends[i] - lineStart > width) {
            ++lines;
            lineStart = ends[i - 1];
        }
    }
    return lines;
}

}  // namespace

// No browser could be started: the box the user meets holds the address whole
// (three thousand characters, "&" among them) as a text that Tab reaches from
// the button the box opens on.
TEST(AddressBox, WithoutABrowserTheAddressCanBeReachedWhole)
{
    ScopedAppData appData;
    Seams::GetHooks().startBrowser = [](const wxString&, const wxString&) { return false; };
    const wxString address = HandBackAddress(3000);
    wxStaticText* text = nullptr;
    std::vector<wxWindow*> stops;
    wxTheApp->CallAfter([&] {
        wxDialog* box = nullptr;
        WaitFor([&] {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* d = dynamic_cast<wxDialog*>(w);
                if (d != nullptr && d->IsModal()) box = d;
            }
            return box != nullptr;
        });
        if (box == nullptr) return;
        WaitFor([box] { return box->IsShownOnScreen(); });
        Settle();
        text = FindText(box, address);
        stops = TabStops(box, 3);
        box->EndModal(wxID_OK);
    });
    EXPECT_FALSE(OpenBrowserForNextTransition(address));
    Seams::ResetHooks();
    EXPECT_TRUE(LastBrowserStartFailed());
    ASSERT_NE(text, nullptr) << "the box shows the address cut or not at all";
    EXPECT_NE(std::find(stops.begin(), stops.end(), text), stops.end()) << "Tab never reaches the address";
}

TEST(AddressBox, TheBoxIsAsTallAsTheAddressUpToAThirdOfTheScreen)
{
    const int screenHeight = wxDisplay(0u).GetClientArea().height;
    // One line, a few lines, over two thousand characters (once cut there),
    // and more than a third of the screen holds.
    for (size_t keyLength : {20u, 160u, 2500u, 6000u}) {
        SCOPED_TRACE(keyLength);
        const wxString address = HandBackAddress(keyLength);
        AddressDialog box(nullptr, kLead, address, wxT("メッセージ"), wxOK | wxICON_EXCLAMATION);
        ShowUp(box);
        wxStaticText* text = box.address();
        EXPECT_EQ(text->GetLabelText(), address);
        const int line = text->GetCharHeight();
        const int lines = WrappedLines(text, address, text->GetSize().x);
        EXPECT_GE(text->GetSize().y, (lines - 1) * line);
        EXPECT_LE(text->GetSize().y, (lines + 1) * line);
        const int shown = box.area()->GetClientSize().y;
        if (text->GetSize().y <= screenHeight / 3) {
            // All of it in view, with no line to spare under it.
            EXPECT_GE(shown, text->GetSize().y);
            EXPECT_LT(shown, text->GetSize().y + line);
        } else {
            // A third of the screen, and the rest scrolls into view.
            EXPECT_LE(shown, screenHeight / 3);
            EXPECT_GT(box.area()->GetVirtualSize().y, shown);
        }
        EXPECT_LE(box.GetSize().y, screenHeight);
        box.Hide();
    }
}

TEST(AddressBox, TabReachesTheAddressAndTheButtonCopiesIt)
{
    const wxString address = HandBackAddress(300);
    AddressDialog box(nullptr, kLead, address, wxT("メッセージ"), wxOK | wxICON_EXCLAMATION);
    wxWindow* ok = box.FindWindow(wxID_OK);
    ASSERT_NE(ok, nullptr);
    ShowUp(box);
    WaitFor([&] { return wxWindow::FindFocus() == ok; });
    ASSERT_EQ(wxWindow::FindFocus(), ok) << "the box opens on OK, so Enter closes it";
    EXPECT_EQ(TabStops(&box, 3), (std::vector<wxWindow*>{box.address(), box.copyButton(), ok}));

    if (wxTheClipboard->Open()) {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    wxCommandEvent press(wxEVT_BUTTON, box.copyButton()->GetId());
    press.SetEventObject(box.copyButton());
    box.copyButton()->GetEventHandler()->ProcessEvent(press);
    wxTextDataObject copied;
    ASSERT_TRUE(wxTheClipboard->Open());
    EXPECT_TRUE(wxTheClipboard->GetData(copied));
    wxTheClipboard->Close();
    EXPECT_EQ(copied.GetText(), address);
    box.Hide();
}
