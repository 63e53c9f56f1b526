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
/// The system's settings folders "<system configuration folder>/Tolvane/Standalone",
/// most important first, whether they exist or not. An administrator puts the
/// files for every user of the PC there; the client never writes in them.
std::vector<wxString> GetSystemSettingsFolders();

/// The one record. Mode 0: as held in memory; mode 1: read the file first
/// (keeping changes a failed save left pending).
TvProgSettings& GetTvProgSettings(int mode);

/// Starts the first reading of the file (GetTvProgSettings with mode 1) on a
/// thread of its own, to run while the main window is being built: a long
/// favourites list then costs the start nothing. Nothing may touch the record
/// until TakeFirstTvProgSettings has returned.
void ReadTvProgSettingsAside();
/// The record once the reading ReadTvProgSettingsAside started is done; without
/// one, GetTvProgSettings with mode 1.
TvProgSettings& TakeFirstTvProgSettings();

/// Reads the file into the record. False only when there is no settings folder.
/// A user without a settings file of their own (or with an empty one, as a
/// save's lock leaves before the first write) starts from the system's: the
/// file of that name in the first system settings folder that has one. Should
/// that one be unreadable or not wholly decodable, the record keeps the
/// built-in values and nothing is saved in this run (the user's first own
/// file would otherwise stand for good in place of the administrator's).
bool ReadTvProgSettings(TvProgSettings& settings);

/// Writes the whole file from the record. The new content is written to a
/// temporary file beside the file (beside a link's target when the file is a
/// symbolic link), flushed to disk and renamed over the old file, so the old
/// settings stay intact until the new ones are complete. False when there is
/// no settings folder, the data could not be stored, or the file is protected
/// (below).
/// Takes the file's lock for the write (SaveTvProgSettings is what saves the
/// one record's changes next to another client's).
bool WriteTvProgSettings(const TvProgSettings& settings);
/// The same write, for a caller that already holds the file's lock.
bool WriteLockedTvProgSettings(const TvProgSettings& settings);

/// Whether the settings file turned out unreadable or not wholly decodable in
/// this run. Such a file is never written over until the process ends: the
/// user's settings in it would be lost.
bool IsTvProgSettingsFileProtected();
/// True once per protected file: the first time it is asked after the file
/// became protected, so the user is told once that settings will not be saved.
bool TakeTvProgSettingsNotice();
/// When the settings file is protected because the system's settings file a
/// new user starts from could not be read: that file's path; else empty.
wxString GetUnreadableSystemSettingsPath();

/// The twelve lines of the file, CR LF ended, UTF-8 without byte-order mark. A
/// value ends at its first line break, which would otherwise start a line of
/// its own; a NUL is written as it is.
std::string FormatTvProgSettings(const TvProgSettings& settings);
/// Applies the file's bytes to the record (honours a byte-order mark and any
/// line end). False when some bytes formed no character.
bool ParseTvProgSettings(const std::string& bytes, TvProgSettings& settings);

/// Most recently used addresses the history keeps; older ones are dropped.
constexpr size_t kMaxHistories = 100;
/// Records an address at the front of the history unless it is there already
/// (an address keeps its place), then drops the oldest entries beyond kMaxHistories.
void AddToHistory(TvProgSettings& settings, const wxString& url);

/// Appends the pieces of text split at any of the delimiter characters; returns
/// how many were appended.
int SplitString(const wxString& text, const wxString& delimiters, StringList& list);
/// The items joined with the separator.
wxString JoinString(const StringList& list, const wxString& separator);

}  // namespace Tolvane
