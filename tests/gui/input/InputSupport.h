// Small helpers of the keyboard, paste and message box tests.
#pragma once

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <functional>

namespace Tolvane {
namespace Testing {

/// Lets pending window events run.
inline void Settle()
{
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
}

/// Waits (turning the event loop) until `done` holds; events that travel
/// through the X server take their time on a loaded machine. A guard against
/// a hang, not a timing check.
inline bool WaitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 5000 && !done(); ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(1);
    }
    return done();
}

/// Result of ShowAndPress when the key left the dialog open.
constexpr int kStillOpen = 4242;

/// Shows `dialog` modally, puts the focus on `focus`, presses `key` as a real
/// key and returns the dialog's modal result (kStillOpen when it stayed open).
/// `before` runs inside the modal loop first.
inline int ShowAndPress(wxDialog& dialog, wxWindow* focus, int key, const std::function<void()>& before = {})
{
    dialog.CallAfter([&dialog, focus, key, before] {
        if (before) before();
        focus->SetFocus();
        Settle();
        // A key sent before the dialog holds the X focus goes to whatever
        // window had it; on a loaded machine the focus takes its time.
        WaitFor([focus] {
            wxWindow* now = wxWindow::FindFocus();
            return now != nullptr && wxGetTopLevelParent(now) == wxGetTopLevelParent(focus);
        });
        wxUIActionSimulator sim;
        // Without a window manager the X server gives the keys to the window
        // under the pointer, wherever an earlier test left it.
        const wxRect area = focus->GetScreenRect();
        sim.MouseMove(area.GetPosition() + wxPoint(area.width / 2, area.height / 2));
        Settle();
        sim.Char(key);
        WaitFor([&] { return !dialog.IsModal(); });
        if (dialog.IsModal()) dialog.EndModal(kStillOpen);
    });
    return dialog.ShowModal();
}

}  // namespace Testing
}  // namespace Tolvane
