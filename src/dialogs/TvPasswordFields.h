// Pieces the password dialogs' layouts share: a label with its text field
// below it, and the button row.
#pragma once

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace Tolvane {

/// Adds a label (no wrapping, border `labelBorder` above and below) and below it
/// a text field expanded to full width with a bottom border of 5.
void AddLabelledField(wxWindow* parent, wxSizer* sizer, const wxString& label, long fieldStyle,
                      wxStaticText*& st, wxTextCtrl*& txt, int labelBorder = 0);

/// Puts the action button and the close button side by side (border 5 each)
/// into `panel`; the action button is the default, so Enter in a field presses it.
void AddActionButtons(wxWindow* panel, const wxString& action, wxButton*& btnAction, wxButton*& btnClose);

}  // namespace Tolvane
