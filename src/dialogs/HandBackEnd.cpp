/*
 * Ends the process with code 0 after a browser hand-over, or, when the last browser start failed,
 * closes or hides just the dialog.
 */
#include "dialogs/HandBackEnd.h"

#include "base/Trace.h"
#include "exchanges/Transition.h"
#include "platform/Seams.h"

namespace Tolvane {

void EndAfterHandBack(wxDialog* dialog, int code)
{
    if (!LastBrowserStartFailed()) {
        Seams::EndProcess(0);
        return;
    }
    TV_TRACE("no browser started: the client stays open");
    if (dialog->IsModal())
        dialog->EndModal(code);
    else
        dialog->Hide();
}

}  // namespace Tolvane
