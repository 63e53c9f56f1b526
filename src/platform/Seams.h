// The few functions tests may replace: message box, process end, pause,
// browser start and file dialogs. Production code calls them only through the
// wrappers below; each starts set to the real implementation.
#pragma once

#include <wx/string.h>

#include <functional>

class wxWindow;

namespace Tolvane {
namespace Seams {

using MessageBoxFn = std::function<int(const wxString& text, const wxString& title, long style,
                                       wxWindow* parent)>;
/// A box that gives an address to open by hand: the message `lead` above it.
using AddressBoxFn = std::function<int(const wxString& lead, const wxString& address, const wxString& title,
                                       long style, wxWindow* parent)>;
using EndProcessFn = std::function<void(int status)>;
using PauseFn = std::function<void(long milliseconds)>;
using StartBrowserFn = std::function<bool(const wxString& browserPath, const wxString& address)>;

/// Arguments of a file dialog as the caller builds it.
struct FileDialogRequest {
    wxWindow* parent = nullptr;
    wxString message;
    wxString defaultDir;
    wxString defaultFile;
    wxString wildcard;
    long style = 0;
    /// Which filter of the wildcard is chosen when the dialog opens.
    int filterIndex = 0;
};
/// Returns true (and the chosen path) on OK, false on cancel.
using FileDialogFn = std::function<bool(const FileDialogRequest& request, wxString& path)>;

struct Hooks {
    MessageBoxFn messageBox;
    AddressBoxFn addressBox;
    EndProcessFn endProcess;
    PauseFn pause;
    StartBrowserFn startBrowser;
    FileDialogFn fileDialog;
};

/// The hooks in force. Tests assign members; ResetHooks puts the real ones back.
Hooks& GetHooks();
void ResetHooks();

/// wxMessageBox through the seam; returns wxYES, wxNO, wxOK or wxCANCEL.
int MessageBox(const wxString& text, const wxString& title, long style, wxWindow* parent);
/// The address box (AddressDialog) through the seam; counts as a message box.
int AddressBox(const wxString& lead, const wxString& address, const wxString& title, long style,
               wxWindow* parent);
/// How many boxes MessageBox and AddressBox have shown in this process, so that an exchange can tell
/// whether its failure has already reached the user.
unsigned long MessageBoxesShown();
/// Ends the process. With a test hook it returns, so callers must return right after.
void EndProcess(int status);
void Pause(long milliseconds);
/// The one way to start a browser: false, and nothing started, for an address
/// that IsBrowserAddress refuses.
bool StartBrowser(const wxString& browserPath, const wxString& address);
bool FileDialog(const FileDialogRequest& request, wxString& path);

}  // namespace Seams
}  // namespace Tolvane
