// The box that gives the user an address to open by hand (no browser could be
// started). The message box's label cuts a long address, wraps it with
// hyphens that are not part of it and cannot be reached from the keyboard:
// here the address stands whole in a selectable text that Tab reaches,
// wrapped at any character without a hyphen, with a button that copies it.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxScrolledWindow;
class wxStaticText;

namespace Tolvane {

/// Most characters of an address the box shows: far more than any browser
/// takes in its address bar, and still laid out in a moment. A longer one is
/// cut with "…" (the copy button still copies it whole).
constexpr size_t kMaxShownAddressCharacters = 32768;

class AddressDialog : public wxDialog {
public:
    /// `lead` is the message above the address (may hold line breaks); title
    /// and style as for wxMessageBox (its icon flag is shown; OK is the one
    /// button besides the copy button).
    AddressDialog(wxWindow* parent, const wxString& lead, const wxString& address, const wxString& title, long style);

    /// The text of the address, the area it scrolls in when it is taller than
    /// a third of the screen, and the copy button.
    wxStaticText* address() const { return address_; }
    wxScrolledWindow* area() const { return area_; }

    wxButton* copyButton() const { return copy_; }

private:
    wxStaticText* address_ = nullptr;
    wxScrolledWindow* area_ = nullptr;

    wxButton* copy_ = nullptr;
};

/// Shows an AddressDialog modally over `parent` (null: over the window in
/// use); returns wxOK.
int ShowAddressDialog(const wxString& lead, const wxString& address, const wxString& title, long style,
                      wxWindow* parent);

}  // namespace Tolvane
