// Every window of the client, opened as its opener prepares it, and what the
// keyboard and screen-reader tests need to drive them: real keys, the focus,
// the controls in creation order.
#pragma once

#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <functional>
#include <string>
#include <vector>

namespace Tolvane {
namespace Testing {

/// One window of the client: `open` creates and prepares it (not shown).
struct ClientWindow {
    const char* name;
    std::function<wxTopLevelWindow*()> open;
};

/// The main window, the About box, the settings dialog (browser and proxy in
/// use, so that its fields are enabled) and every service dialog (the login
/// dialog with all its links, the wizard pages with their buttons usable) and
/// the box that gives an address to open by hand.
/// Needs a ScopedAppData of the caller.
std::vector<ClientWindow> AllClientWindows();

/// The text fields below `top`, in creation order.
std::vector<wxTextCtrl*> TextFields(wxWindow* top);

/// Shows `window`, puts the pointer over it (without a window manager the
/// keyboard goes to the window under the pointer) and waits until it is up.
void ShowForKeys(wxTopLevelWindow* window);

/// Presses `key` (with `modifiers`) as a real key and waits until the focus
/// has moved off `from` (or a while has passed); returns the new focus.
wxWindow* PressAndFollowFocus(int key, int modifiers, wxWindow* from);

/// What a user sees at a focus stop: "field:<label>", "button:<label or
/// tooltip>", "check:<label>", "link:<row label>", "address box", "address"
/// (a text that takes the focus to be copied), or the
/// class name of anything else (a panel is "wxPanel").
std::string DescribeStop(wxWindow* stop);

/// Lets pending window events run.
void Settle();

}  // namespace Testing
}  // namespace Tolvane
