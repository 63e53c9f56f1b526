// A service dialog must not vanish under a running exchange: the exchange
// would go on to end a modal loop or fill controls of a window that is gone.
#pragma once

#include <wx/event.h>
#include <wx/window.h>

namespace Tolvane {

/// Refuses the window's close box (and any close that may be refused) while
/// `running` is set; `running` must live as long as the window.
inline void KeepOpenWhileRunning(wxWindow* window, const bool& running)
{
    window->Bind(wxEVT_CLOSE_WINDOW, [&running](wxCloseEvent& event) {
        if (running && event.CanVeto()) {
            event.Veto();
            return;
        }
        event.Skip();
    });
}

}  // namespace Tolvane
