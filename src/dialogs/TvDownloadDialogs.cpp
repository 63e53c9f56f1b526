#include "dialogs/TvDownloadDialogs.h"

#include "exchanges/VersionCheck.h"
#include "platform/Platform.h"
#include "platform/Seams.h"
#include "transport/JsonReply.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/progdlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace Tolvane {

namespace {

// The folder the save dialog starts in: the user's download folder (XDG), or
// the home folder when there is none.
wxString DownloadFolder()
{
    wxString folder = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Downloads);
    if (folder.empty() || !wxFileName::DirExists(folder)) folder = wxGetHomeDir();
    return folder;
}

}  // namespace

TvDownloadDialogs::TvDownloadDialogs(wxWindow* parent) : parent_(parent) {}

TvDownloadDialogs::~TvDownloadDialogs() { CloseProgress(); }

bool TvDownloadDialogs::ChooseSavePath(const wxString& fileName, wxString& path)
{
    Seams::FileDialogRequest request;
    request.parent = parent_;
    request.message = wxString::FromUTF8("保存先ファイルを指定");
    request.defaultDir = DownloadFolder();
    request.defaultFile = fileName;
    request.wildcard = wxString::FromUTF8("Debian パッケージ(*.deb)|*.deb");
    request.style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    return Seams::FileDialog(request, path);
}

void TvDownloadDialogs::OpenProgress(const wxString& text)
{
    CloseProgress();
    Platform::UseToolkitCatalogue();
    progress_ = new wxProgressDialog(wxString::FromUTF8("ダウンロード"), text, 1000, parent_,
                                     wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME);
}

bool TvDownloadDialogs::UpdateProgress(int permille, const wxString& text)
{
    if (progress_ == nullptr) return true;
    return permille >= 0 ? progress_->Update(permille, text) : progress_->Pulse(text);
}

void TvDownloadDialogs::CloseProgress()
{
    // Destroyed at once, not at idle time: the caller's next box must not find
    // an application-modal progress dialog still up.
    delete progress_;
    progress_ = nullptr;
}

void InstallVersionCheck()
{
    SetVersionGate(CheckVersionGate);
    SetDownloadDialogs([](wxWindow* parent) { return std::make_unique<TvDownloadDialogs>(parent); });
}

}  // namespace Tolvane
