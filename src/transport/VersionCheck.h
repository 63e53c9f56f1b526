// The client's version against the download site and the service: the version
// gate that refuses pages of a service that does not accept this client, the
// menu's version check and the installer download.
//
// The download site's base address is a setting (base/ServiceConfig.h); below
// it lie "download/client/windows//version.txt" and the installers
// "download/client/windows//<ver>/TolvaneWindowsClient_<ver>.exe".
#pragma once

#include <wx/string.h>

class wxWindow;

namespace Tolvane {

/// The client's own version.
constexpr const char* TVSA_SOFTWARE_VERSION = "1.4.2";

/// Message identifiers the version gate sets in place of one of the service.
constexpr const char* kMsgIdServerVersionError = "**SrvrVrsnErr*";
constexpr const char* kMsgIdUpdateDownloaded = "**VerUpDwnldd*";
constexpr const char* kMsgIdUpdateCancelled = "**VerUpCncld*";

/// Address of the version text on the download site.
wxString GetVersionTextUrl();
/// Address of the installer of version `version` on the download site.
wxString GetInstallerUrl(const wxString& version);
/// File name of the installer of version `version`.
wxString GetInstallerFileName(const wxString& version);

/// Fetches the version text (ReqSve, empty form, percent-decoded) and returns
/// the first "n.n.n" in it, or empty when there is none or the fetch failed
/// (a fetch failure has then been shown).
wxString GetVersionText();

/// Classifies an "exe_ver" statement: 0 unreadable (empty, not three
/// dot-separated decimal integers), 1 first number not 1, 2 "1.x" with x not
/// 0, 3 "1.0.y" with y not 0, 4 exactly 1.0.0. Classes 3 and 4 are accepted.
int CheckAllowedVersion(const wxString& exeVer);

/// The version gate: true when `exeVer` is accepted. Class 0 sets
/// kMsgIdServerVersionError and its message. Classes 1 and 2 ask (Yes/No, box
/// owned by `parent`) whether to download the current installer; a completed
/// download sets kMsgIdUpdateDownloaded with a "D:" message (shown, it ends the
/// program), anything else kMsgIdUpdateCancelled with an "M:" message.
bool CheckVersionGate(const wxString& exeVer, wxWindow* parent, wxString& messageId, wxString& message);

/// The menu's version check: compares the site's version with this client's,
/// tells the user, offers the download. True only when an installer was
/// downloaded (the caller then closes the main window).
bool CheckVersionFromMenu(wxWindow* parent);

/// Asks where to save the current installer (file dialog owned by `parent`)
/// and downloads it there with the busy cursor shown. True when the user chose
/// a file and the installer arrived completely; otherwise the chosen file is
/// left as it was before.
bool DownloadLatestExecuteFile(wxWindow* parent);

}  // namespace Tolvane
