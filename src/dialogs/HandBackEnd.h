// How a dialog of the account work ends once the browser was asked to open
// the service's address.
#pragma once

#include <wx/dialog.h>

namespace Tolvane {

/// Ends the program with 0, the job being done. When no browser could be
/// started the user was shown the address to open by hand instead: then only
/// the dialog closes (with `code` when modal) and the client stays, so the
/// address and the main window are not lost with the process.
void EndAfterHandBack(wxDialog* dialog, int code = wxID_OK);

}  // namespace Tolvane
