// The width of one-line fields that must show a known text whole (a port
// number, three digits of the initial-setting number). GTK gives a field its
// real frame and padding only once it is on the screen, and a field measured
// before that is a few pixels too narrow: the first digits leave it.
#pragma once

#include <wx/string.h>

class wxTextCtrl;

namespace Tolvane {

/// At the first showing of the field's window, widens the field (its minimum
/// width) where it cannot show `sample` whole in its own font, and lays the
/// window out again. Call it from the window's constructor: it then runs
/// before the window fits itself to its content (KeepContentWhole).
void HoldTextWhenShown(wxTextCtrl* field, const wxString& sample);

}  // namespace Tolvane
