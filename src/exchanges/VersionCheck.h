// The client's version against the download site and the service: the version
// gate that refuses pages of a service that does not accept this client, the
// menu's version check and the installer download. The gate reaches the reply
// check through SetVersionGate (transport/JsonReply.h); the save and progress
// dialogs of the download are the dialog side's (exchanges/DownloadDialogs.h).
//
// The download site's base address is a setting (base/ServiceConfig.h); below
// it lie "download/client/windows//version.txt" (where every released client
// reads the current version) and this system's packages, one for each Debian
// release (exchanges/PackageRelease.h):
// "download/client/linux/<ver>/tolvane-standalone-client_<ver>+deb<N>u1_<arch>.deb".
#pragma once

#include "exchanges/PackageRelease.h"

#include <wx/string.h>

class wxWindow;

namespace Tolvane {

/// The client's own version.
constexpr const char* TVSA_SOFTWARE_VERSION = "1.4.2";

/// The Debian package the download site publishes, named as Debian names its
/// files: <package>_<version>_<architecture>.deb.
constexpr const char* kPackageName = "tolvane-standalone-client";
#if defined(__x86_64__)
constexpr const char* kPackageArchitecture = "amd64";
#elif defined(__aarch64__)
constexpr const char* kPackageArchitecture = "arm64";
#elif defined(__i386__)
constexpr const char* kPackageArchitecture = "i386";
#elif defined(__arm__)
constexpr const char* kPackageArchitecture = "armhf";
#else
#error "no Debian architecture name for this processor"
#endif
/// A download that receives nothing for this long (seconds) has stalled.
constexpr long kDownloadStallSeconds = 30;

/// Message identifiers the version gate sets in place of one of the service.
constexpr const char* kMsgIdServerVersionError = "**SrvrVrsnErr*";
constexpr const char* kMsgIdUpdateDownloaded = "**VerUpDwnldd*";
constexpr const char* kMsgIdUpdateCancelled = "**VerUpCncld*";

/// Address of the version text on the download site.
wxString GetVersionTextUrl();
/// Address of the package of version `version` for `release` on the download
/// site (the "+" of the package's version written "%2B", which no server
/// takes for a space).
wxString GetInstallerUrl(const wxString& version, const PackageRelease& release);
/// File name of the package of version `version` for `release` (and this architecture).
wxString GetInstallerFileName(const wxString& version, const PackageRelease& release);
/// Address of the list of SHA-256 sums in the folder of version `version`;
/// its Ed25519 signature lies beside it, with ".sig" appended.
wxString GetPackageSumsUrl(const wxString& version);

/// Whether TolvaneService.ini holds a usable public key of the download site;
/// when not, says so (no package can be checked, so none is offered).
bool CheckPackageKeyAndShowMessage();

/// The closing words after a saved download: how the user installs the
/// package at `path` (quoted for a shell).
wxString GetInstallHint(const wxString& path);

/// Fetches the version text (posted with an empty form; got instead when the
/// site answers the post with 405; percent-decoded) and returns the first
/// "n.n.n" in it, or empty when there is none or the fetch failed (a fetch
/// failure has then been shown).
wxString GetVersionText();
/// The same; `answered` tells whether the site answered with a text, so that
/// an empty result with it true means a text without a readable number.
wxString GetVersionText(bool& answered);
/// The first "n.n.n" (decimal digits) of a version text, or empty.
wxString FindVersionNumber(const wxString& versionText);

/// Orders two version numbers ("n.n.n", decimal digits of any length) by
/// their numbers, first to last: negative when `a` comes before `b`, 0 when
/// they are the same version ("1.04.2" is 1.4.2), positive when after; so
/// 1.10.0 comes after 1.9.9.
int CompareVersionNumbers(const wxString& a, const wxString& b);
/// Whether the published version `version` is newer than this client. Only a
/// newer version is ever offered or downloaded: every older release stays
/// validly signed, and going back to one would undo its fixes.
bool IsNewerThanThisClient(const wxString& version);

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

/// The menu's version check: compares the site's version with this client's
/// (busy cursor meanwhile), tells the user, offers the download of a newer
/// one (a site version that is not newer is reported as the latest); the closing
/// message tells how to install the package. True only when it was
/// downloaded (the caller then closes the main window). A check started while
/// one runs returns false at once.
bool CheckVersionFromMenu(wxWindow* parent);

/// Asks where to save the current package (the dialogs made for `parent`, see
/// DownloadDialogs.h: a save dialog starting in the user's download folder)
/// and downloads it there, showing the bytes received in a progress dialog
/// with a cancel button. The package is the one for the Debian release this
/// client runs on (ChoosePackageReleaseAndShowMessage): on a system the site
/// builds none for nothing is fetched. A published version that is not newer
/// than this client is refused before anything is asked or fetched; the
/// signed list of sums is checked before the user is asked where to save, so
/// one that names another version than the one offered, or no package for
/// this release, is refused without a question. True when the
/// user chose a file and the package arrived completely; otherwise (failure,
/// stall, cancel, a refused package) the chosen file is left as it was before
/// and no part of the download remains, the part file removed before any
/// message is shown. Part files an earlier run of this client left beside the
/// chosen file are removed.
bool DownloadLatestExecuteFile(wxWindow* parent);
/// The same, giving the path the package was saved under.
bool DownloadLatestExecuteFile(wxWindow* parent, wxString& savedPath);

}  // namespace Tolvane
