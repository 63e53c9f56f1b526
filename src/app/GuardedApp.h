// The application object's last line of defence: an exception that escapes an
// event handler would otherwise end the program in the middle of whatever
// the user was doing. It is reported in Japanese, and the window stays.
#pragma once

#include <wx/app.h>
#include <wx/string.h>

namespace Tolvane {

/// Text of the box shown for an exception that escaped an event handler.
wxString EscapedExceptionText();

class GuardedApp : public wxApp {
public:
    /// Called by wx inside the catch block of an event handler's exception:
    /// shows the box and keeps the main loop (and every window) running.
    bool OnExceptionInMainLoop() override;
    /// An exception outside any event loop (start-up, shut-down): the program
    /// cannot go on, but the user learns why before it ends.
    void OnUnhandledException() override;
};

}  // namespace Tolvane
