/*
 * Keeps one process-wide table of replaceable functions and forwards the wrapper calls through it.
 * A wrapper looks its hook up at the moment it runs, so a member assigned through GetHooks takes
 * effect from the next call on. The box wrappers first raise a shared counter and StartBrowser
 * first checks the address; the others pass straight through.
 */
#include "platform/Seams.h"

#include "platform/AddressDialog.h"
#include "platform/BrowserAddress.h"
#include "platform/MessageDialog.h"
#include "platform/Platform.h"

#include <wx/filedlg.h>

namespace Tolvane {
namespace Seams {

namespace {

Hooks RealHooks()
{
    Hooks h;
    h.messageBox = [](const wxString& text, const wxString& title, long style, wxWindow* parent) {
        return ShowMessageDialog(text, title, style, parent);
    };
    h.addressBox = [](const wxString& lead, const wxString& address, const wxString& title, long style,
                      wxWindow* parent) { return ShowAddressDialog(lead, address, title, style, parent); };
    h.endProcess = [](int status) { Platform::RealEndProcess(status); };
    h.pause = [](long ms) { Platform::RealPause(ms); };
    h.startBrowser = [](const wxString& path, const wxString& address) {
        return Platform::RealStartBrowser(path, address);
    };
    h.fileDialog = [](const FileDialogRequest& r, wxString& path) {
        Platform::UseToolkitCatalogue();
        wxFileDialog dlg(r.parent, r.message, r.defaultDir, r.defaultFile, r.wildcard, r.style,
                         wxDefaultPosition, wxDefaultSize, wxT("filedlg"));
        dlg.SetFilterIndex(r.filterIndex);
        // On cancel this returns before `path` is written, so the caller's old value survives.
        if (dlg.ShowModal() != wxID_OK) return false;
        path = dlg.GetPath();
        return true;
    };
    return h;
}

}  // namespace

Hooks& GetHooks()
{
    // Built on the first call, so the table is ready however early a caller needs it. Returning a
    // reference to this one object is what makes assigned hooks last.
    static Hooks hooks = RealHooks();
    return hooks;
}

void ResetHooks() { GetHooks() = RealHooks(); }

namespace {
// Touched only from the user-interface thread, as every box is.
unsigned long g_boxesShown = 0;
}  // namespace

int MessageBox(const wxString& text, const wxString& title, long style, wxWindow* parent)
{
    // Counted before the hook runs, so a replaced box counts too. ResetHooks leaves the count
    // alone: compare two readings rather than expecting zero.
    ++g_boxesShown;
    return GetHooks().messageBox(text, title, style, parent);
}

int AddressBox(const wxString& lead, const wxString& address, const wxString& title, long style,
               wxWindow* parent)
{
    ++g_boxesShown;
    return GetHooks().addressBox(lead, address, title, style, parent);
}

unsigned long MessageBoxesShown() { return g_boxesShown; }

void EndProcess(int status) { GetHooks().endProcess(status); }

void Pause(long milliseconds) { GetHooks().pause(milliseconds); }

bool StartBrowser(const wxString& browserPath, const wxString& address)
{
    // Vetted before any hook, so a test's recording browser sees exactly what a real one would.
    if (!IsBrowserAddress(address)) return false;
    return GetHooks().startBrowser(browserPath, address);
}

bool FileDialog(const FileDialogRequest& request, wxString& path)
{
    return GetHooks().fileDialog(request, path);
}

}  // namespace Seams
}  // namespace Tolvane
