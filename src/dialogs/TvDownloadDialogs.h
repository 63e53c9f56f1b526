// The dialogs of the package download (a save dialog and a progress dialog),
// and the start-up step that hands them and the version gate to the exchanges.
#pragma once

#include "exchanges/DownloadDialogs.h"

class wxProgressDialog;

namespace Tolvane {

/// The save dialog ("filedlg", through the file dialog seam) and the progress
/// dialog with its cancel button, both owned by the parent given.
class TvDownloadDialogs : public DownloadDialogs {
public:
    explicit TvDownloadDialogs(wxWindow* parent);
    ~TvDownloadDialogs() override;
    TvDownloadDialogs(const TvDownloadDialogs&) = delete;
    TvDownloadDialogs& operator=(const TvDownloadDialogs&) = delete;

    bool ChooseSavePath(const wxString& fileName, wxString& path) override;
    void OpenProgress(const wxString& text) override;
    bool UpdateProgress(int permille, const wxString& text) override;
    void CloseProgress() override;

private:
    wxWindow* parent_;
    wxProgressDialog* progress_ = nullptr;
};

/// Puts the version gate into the reply check and these dialogs into the
/// package download. Called once when the application starts.
void InstallVersionCheck();

}  // namespace Tolvane
