// The message box of the client. GTK 3's own message boxes show no picture, so
// an error, a warning and a notice looked alike; this one shows the kind's
// icon beside the text, keeps the text selectable (an address or an error code
// can be copied) and uses the toolkit's standard buttons with their translated
// labels.
#pragma once

#include <wx/dialog.h>

namespace Tolvane {

class MessageDialog : public wxDialog {
public:
    /// Same arguments as wxMessageBox: text, title, style (wxOK, wxCANCEL,
    /// wxYES_NO, wxNO_DEFAULT, wxICON_...), parent (may be null). The text is
    /// shown as TextForMessageBox gives it: escapes for what would act, and
    /// cut after about two thousand characters.
    MessageDialog(wxWindow* parent, const wxString& text, const wxString& title, long style);

    /// The icon flag shown for a style: the one given, else a question for a
    /// Yes/No box and a notice for any other; 0 for wxICON_NONE.
    static long EffectiveIcon(long style);
    /// Result of ShowModal as wxMessageBox reports it (wxYES, wxNO, wxOK, wxCANCEL).
    static int ToMessageBoxAnswer(int id);
};

/// Takes the busy cursor away while a window waits for the user (a message box
/// or a dialog opened while an exchange runs) and puts it back afterwards. The
/// busy count starts again from zero meanwhile, so an exchange started from
/// that window shows its own busy cursor.
class BusyCursorPause {
public:
    BusyCursorPause();
    ~BusyCursorPause();
    BusyCursorPause(const BusyCursorPause&) = delete;
    BusyCursorPause& operator=(const BusyCursorPause&) = delete;

private:
    int paused_ = 0;
};

/// The window a box without an owner belongs over: the modal dialog in front,
/// else the active window, else the application's top window (may be null).
wxWindow* WindowInUse();

/// Shows a MessageDialog modally over `parent` (null: over WindowInUse());
/// returns wxYES, wxNO, wxOK or wxCANCEL.
int ShowMessageDialog(const wxString& text, const wxString& title, long style, wxWindow* parent);

}  // namespace Tolvane
