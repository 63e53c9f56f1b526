// What the package download shows the user: where to save it and how far it
// has come. The dialog side implements it; the download only fills in texts.
#pragma once

#include <wx/string.h>

#include <functional>
#include <memory>

class wxWindow;

namespace Tolvane {

class DownloadDialogs {
public:
    virtual ~DownloadDialogs() = default;

    /// Asks where to save the package, proposing `fileName` in the user's
    /// download folder. False when the user cancels.
    virtual bool ChooseSavePath(const wxString& fileName, wxString& path) = 0;

    /// Shows the progress of the transfer with `text` until CloseProgress or
    /// the end of this object.
    virtual void OpenProgress(const wxString& text) = 0;
    /// Shows `text` and `permille` (0 to 999) of the transfer, or a moving
    /// mark when `permille` is negative (size unknown). False once the user
    /// has asked to stop.
    virtual bool UpdateProgress(int permille, const wxString& text) = 0;
    virtual void CloseProgress() = 0;
};

/// Makes the dialogs of one download, owned by `parent`.
using DownloadDialogsMaker = std::function<std::unique_ptr<DownloadDialogs>(wxWindow* parent)>;

/// Sets the maker, once when the application starts (tests set their own).
/// Without one no download starts: there is nobody to ask where to save it.
void SetDownloadDialogs(DownloadDialogsMaker maker);

}  // namespace Tolvane
