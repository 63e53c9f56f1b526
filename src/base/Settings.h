// The process-wide settings record and its file TolvaneStandaloneClient.ini in
// the user's application-data folder.
#pragma once

#include <wx/string.h>

#include <vector>

namespace Tolvane {

using StringList = std::vector<wxString>;

struct TvProgSettings {
    StringList favorites;
    StringList histories;
    wxString defaultBrowserPath;
    bool saveUserInfo = false;
    wxString defaultUserId;
    bool useProxySettings = false;
    wxString httpProxyAddress;
    wxString httpProxyPort;
    wxString httpsProxyAddress;
    wxString httpsProxyPort;
    bool useSameProxyAddress = false;
    StringList excludeAddress;
};

/// The settings folder "<application data>/Tolvane/Standalone", created with its
/// parents when missing; empty when it neither exists nor can be created.
wxString GetLocalAppDataPath();
/// Full path of the settings file, or empty when there is no settings folder.
wxString GetTvProgSettingsFilePath();

/// The one record. Mode 0: as held in memory; mode 1: read the file first.
TvProgSettings& GetTvProgSettings(int mode);

/// Reads the file into the record. False only when there is no settings folder.
bool ReadTvProgSettings(TvProgSettings& settings);

/// Writes the whole file from the record. The new content is written to a
/// temporary file in the same folder, flushed to disk and renamed over the old
/// file, so the old settings stay intact until the new ones are complete.
/// False when there is no settings folder or the data could not be stored.
bool WriteTvProgSettings(const TvProgSettings& settings);

/// The twelve lines of the file, CR LF ended, UTF-8 without byte-order mark.
std::string FormatTvProgSettings(const TvProgSettings& settings);
/// Applies the file's bytes to the record (honours a byte-order mark and any line end).
void ParseTvProgSettings(const std::string& bytes, TvProgSettings& settings);

/// Appends the pieces of text split at any of the delimiter characters; returns
/// how many were appended.
int SplitString(const wxString& text, const wxString& delimiters, StringList& list);
/// The items joined with the separator.
wxString JoinString(const StringList& list, const wxString& separator);

}  // namespace Tolvane
