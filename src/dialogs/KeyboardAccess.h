// What makes the windows usable from the keyboard alone and with a screen
// reader: only real controls in the Tab order, every control named in the
// accessibility tree, and the focus put back where the user can go on typing
// after a refusal or after a dialog opened from this one has closed.
#pragma once

#include <wx/string.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace Tolvane {

/// When `top` is shown, takes every panel below it out of the Tab order: the
/// layout panels have nothing to show focus on, and a Tab that lands on one
/// looks to the user as if it went nowhere. Their controls stay reachable.
void KeepPanelsOutOfTabOrder(wxWindow* top);

/// Names `top` (`name`: a window whose visible title is empty has no other)
/// and every control below it for screen readers that would otherwise have
/// none: a text field by the label just before it, a picture button by its
/// tooltip, a link by its row's label and its own text. Called once the
/// controls carry their final labels and tooltips; a name a dialog sets after
/// it with Platform::SetAccessibleName wins.
void NameForScreenReaders(wxWindow* top, const wxString& name);

/// What a refusal asks the user to mend.
enum class FieldToMend { Unknown, UserId, Password, NewPassword, NewPasswordAgain, Number };

/// Reads a refusal or input message (with or without its kind prefix) for the
/// field at fault. Service texts are matched on the phrases the service and
/// the exchanges use; anything else is Unknown.
FieldToMend FieldOfRefusal(const wxString& message);

/// A dialog's text fields by what they hold; null where the dialog has none.
struct MendableFields {
    wxTextCtrl* userId = nullptr;
    wxTextCtrl* password = nullptr;  ///< the current (or old) password
    wxTextCtrl* newPassword = nullptr;
    wxTextCtrl* newPasswordAgain = nullptr;
    wxTextCtrl* number = nullptr;  ///< the first box of a number
};

/// Puts the focus into `field` with its whole text selected, so that typing
/// replaces it.
void FocusToMend(wxTextCtrl* field);

/// Remembers where the focus is when an action starts (its button is about to
/// be disabled, which loses the focus) and puts it back when this goes out of
/// scope: into the field a refusal names, else where it was. Declared before
/// the action's ExchangeGuard, so it acts after the buttons are enabled again.
class FocusKeeper {
public:
    /// `before`: where the focus goes back to; by default where it is now.
    explicit FocusKeeper(const MendableFields& fields = MendableFields(), wxWindow* before = wxWindow::FindFocus());
    ~FocusKeeper();
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

    /// The action failed with `message` (may be empty: already shown).
    void Refused(const wxString& message);
    /// The action is over and the window stays (a dialog it opened has closed).
    void ReturnHere() { active_ = true; }

private:
    MendableFields fields_;
    wxWeakRef<wxWindow> before_;
    wxString message_;
    bool active_ = false;
};

}  // namespace Tolvane
