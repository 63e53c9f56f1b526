#include "base/Settings.h"

#include "base/SettingsFile.h"
#include "base/SettingsSave.h"
#include "base/SettingsText.h"
#include "base/Trace.h"
#include "platform/FileLock.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <sys/stat.h>

namespace Tolvane {

namespace {

// A path with a NUL would name some other, shorter path.
bool FileExists(const wxString& path)
{
    struct stat st;
    return !path.empty() && path.find(wxUniChar(0)) == wxString::npos && stat(path.utf8_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

// The file this run must not write over (empty: none), and whether the user
// has been told so.
struct Protection {
    std::string path;
    bool noticed = false;
};

Protection& TheProtection()
{
    static Protection protection;
    return protection;
}

void Protect(const std::string& path, const char* why, int errorNumber)
{
    TV_TRACE("Error: settings file kept as it is (%s, errno = %d)", why, errorNumber);
    Protection& p = TheProtection();
    if (p.path == path) return;
    p.path = path;
    p.noticed = false;
}

std::string SettingsFilePathBytes()
{
    wxString path = GetTvProgSettingsFilePath();
    return path.empty() ? std::string() : std::string(path.utf8_str());
}

// A line break would end the value's line early and make the rest a line of
// its own (a favourite or a setting lost at the next start): the value ends
// there, as single-line input does.
wxString OneLine(const wxString& value)
{
    size_t at = value.find_first_of(wxT("\r\n"));
    return at == wxString::npos ? value : value.substr(0, at);
}

wxString OneLineList(const StringList& list, const wxString& separator)
{
    StringList cut;
    cut.reserve(list.size());
    for (const wxString& item : list) cut.push_back(OneLine(item));
    return JoinString(cut, separator);
}

void AddLine(wxString& text, const wxChar* key, const wxString& value)
{
    text << key << wxT('=') << value << wxT("\r\n");
}

bool ParseBool(const wxString& value) { return value.Lower() == wxT("true"); }

wxString BoolText(bool b) { return b ? wxT("true") : wxT("false"); }

}  // namespace

wxString GetLocalAppDataPath()
{
    wxString appData = Platform::AppDataFolder();
    TV_TRACE("appData = %s", appData);
    if (appData.empty()) return wxString();
    wxString path = wxString::Format(wxT("%s/Tolvane/Standalone"), appData);
    if (!Platform::MakeFolders(path)) {
        TV_TRACE("  cannot create %s", path);
        return wxString();
    }
    TV_TRACE("appDataPath = %s", path);
    return path;
}

wxString GetTvProgSettingsFilePath()
{
    wxString folder = GetLocalAppDataPath();
    if (folder.empty()) return wxString();
    return folder + Platform::kPathSeparator + kSettingsFileName;
}

TvProgSettings& GetTvProgSettings(int mode)
{
    static TvProgSettings settings;
    TV_TRACE("mode = %d", mode);
    if (mode == 1) RereadTvProgSettings(settings);
    return settings;
}

bool ParseTvProgSettings(const std::string& bytes, TvProgSettings& s)
{
    DecodedSettingsText decoded = DecodeSettingsText(bytes);
    const wxString& text = decoded.text;
    size_t start = 0;
    const size_t n = text.length();
    while (start < n) {
        size_t end = start;
        while (end < n && text[end] != wxT('\r') && text[end] != wxT('\n')) ++end;
        wxString line = text.Mid(start, end - start);
        if (end < n && text[end] == wxT('\r') && end + 1 < n && text[end + 1] == wxT('\n'))
            start = end + 2;
        else
            start = end + 1;

        wxString v;
        if (line.StartsWith(wxT("Favorites="), &v)) {
            SplitString(v, wxT("|"), s.favorites);
        } else if (line.StartsWith(wxT("Histories="), &v)) {
            SplitString(v, wxT("|"), s.histories);
        } else if (line.StartsWith(wxT("DefaultBrowserPath="), &v)) {
            if (FileExists(v)) s.defaultBrowserPath = v;
        } else if (line.StartsWith(wxT("SaveUserInfo="), &v)) {
            s.saveUserInfo = ParseBool(v);
        } else if (line.StartsWith(wxT("DefaultUserId="), &v)) {
            if (!v.empty()) s.defaultUserId = v;
        } else if (line.StartsWith(wxT("UseProxySettings="), &v)) {
            s.useProxySettings = ParseBool(v);
        } else if (line.StartsWith(wxT("HttpProxyAddress="), &v)) {
            if (!v.empty()) s.httpProxyAddress = v;
        } else if (line.StartsWith(wxT("HttpProxyPort="), &v)) {
            if (!v.empty()) s.httpProxyPort = v;
        } else if (line.StartsWith(wxT("HttpsProxyAddress="), &v)) {
            if (!v.empty()) s.httpsProxyAddress = v;
        } else if (line.StartsWith(wxT("HttpsProxyPort="), &v)) {
            if (!v.empty()) s.httpsProxyPort = v;
        } else if (line.StartsWith(wxT("UseSameProxyAddress="), &v)) {
            s.useSameProxyAddress = ParseBool(v);
        } else if (line.StartsWith(wxT("ExcludeAddress="), &v)) {
            SplitString(v, wxT(";"), s.excludeAddress);
        }
    }
    return decoded.complete;
}

bool ReadTvProgSettings(TvProgSettings& s)
{
    wxString folder = GetLocalAppDataPath();
    if (folder.empty()) return false;

    s.favorites.clear();
    s.histories.clear();
    s.excludeAddress.clear();
    s.defaultBrowserPath.clear();
    s.defaultUserId.clear();
    s.saveUserInfo = false;

    const std::string path(wxString(folder + Platform::kPathSeparator + kSettingsFileName).utf8_str());
    const std::string target = FollowSettingsLinks(path);
    TV_TRACE("path = %s", wxString::FromUTF8(target.c_str()));
    // The start is where writes killed in an earlier run are tidied up.
    RemoveStaleSettingsTemporaries(std::string(folder.utf8_str()));
    if (target != path) RemoveStaleSettingsTemporaries(target.substr(0, target.rfind('/')));

    std::string bytes;
    int errorNumber = 0;
    switch (ReadSettingsFile(path, bytes, errorNumber)) {
        case SettingsFileRead::Missing:
            return true;
        case SettingsFileRead::Failed:
            Protect(path, "unreadable", errorNumber);
            return true;
        case SettingsFileRead::Read:
            break;
    }
    if (!ParseTvProgSettings(bytes, s)) Protect(path, "undecodable bytes", 0);
    TV_TRACE("  settings.favorites = %d", static_cast<int>(s.favorites.size()));
    TV_TRACE("  settings.histories = %d", static_cast<int>(s.histories.size()));
    TV_TRACE("  settings.defaultBrowserPath = %s", s.defaultBrowserPath);
    TV_TRACE("  settings.useProxySettings = %d", s.useProxySettings ? 1 : 0);
    TV_TRACE("  settings.httpProxyAddress = %s", s.httpProxyAddress);
    TV_TRACE("  settings.httpsProxyAddress = %s", s.httpsProxyAddress);
    return true;
}

std::string FormatTvProgSettings(const TvProgSettings& s)
{
    // Put together piece by piece: a NUL in a value must not end it early.
    wxString t;
    AddLine(t, wxT("Favorites"), OneLineList(s.favorites, wxT("|")));
    AddLine(t, wxT("Histories"), OneLineList(s.histories, wxT("|")));
    AddLine(t, wxT("DefaultBrowserPath"), OneLine(s.defaultBrowserPath));
    AddLine(t, wxT("SaveUserInfo"), BoolText(s.saveUserInfo));
    AddLine(t, wxT("DefaultUserId"), s.saveUserInfo ? OneLine(s.defaultUserId) : wxString());
    AddLine(t, wxT("UseProxySettings"), BoolText(s.useProxySettings));
    AddLine(t, wxT("HttpProxyAddress"), OneLine(s.httpProxyAddress));
    AddLine(t, wxT("HttpProxyPort"), OneLine(s.httpProxyPort));
    AddLine(t, wxT("HttpsProxyAddress"), OneLine(s.httpsProxyAddress));
    AddLine(t, wxT("HttpsProxyPort"), OneLine(s.httpsProxyPort));
    AddLine(t, wxT("UseSameProxyAddress"), BoolText(s.useSameProxyAddress));
    AddLine(t, wxT("ExcludeAddress"), OneLineList(s.excludeAddress, wxT(";")));
    wxScopedCharBuffer u = t.utf8_str();
    return std::string(u.data(), u.length());
}

bool WriteTvProgSettings(const TvProgSettings& s)
{
    const wxString path = GetTvProgSettingsFilePath();
    if (path.empty()) return false;
    Platform::FileLock lock;
    int errorNumber = 0;
    if (lock.Take(FollowSettingsLinks(std::string(path.utf8_str())), kSettingsLockWaitMilliseconds,
                  errorNumber) != Platform::FileLockResult::Locked) {
        TV_TRACE("Error: the settings file cannot be locked (errno = %d).", errorNumber);
        return false;
    }
    return WriteLockedTvProgSettings(s);
}

bool WriteLockedTvProgSettings(const TvProgSettings& s)
{
    wxString folder = GetLocalAppDataPath();
    if (folder.empty()) return false;
    const std::string path(wxString(folder + Platform::kPathSeparator + kSettingsFileName).utf8_str());
    if (TheProtection().path == path) {
        TV_TRACE("Error: the settings file could not be read in this run and is not written over.");
        return false;
    }
    // Through a symbolic link the link's target is replaced and the link stays.
    const std::string target = FollowSettingsLinks(path);
    TV_TRACE("path = %s", wxString::FromUTF8(target.c_str()));
    RemoveStaleSettingsTemporaries(target.substr(0, target.rfind('/')));
    if (!ReplaceSettingsFile(target, FormatTvProgSettings(s))) return false;
    NoteTvProgSettingsWritten(s);
    TV_TRACE("  ...OK");
    return true;
}

bool IsTvProgSettingsFileProtected()
{
    const std::string path = SettingsFilePathBytes();
    return !path.empty() && TheProtection().path == path;
}

bool TakeTvProgSettingsNotice()
{
    if (!IsTvProgSettingsFileProtected() || TheProtection().noticed) return false;
    TheProtection().noticed = true;
    return true;
}

void AddToHistory(TvProgSettings& s, const wxString& url)
{
    if (std::find(s.histories.begin(), s.histories.end(), url) == s.histories.end())
        s.histories.insert(s.histories.begin(), url);
    if (s.histories.size() > kMaxHistories) s.histories.resize(kMaxHistories);
}

int SplitString(const wxString& text, const wxString& delimiters, StringList& list)
{
    if (text.empty()) return 0;
    // On the characters themselves: the favourites line of a long list is
    // split before the main window shows.
    const std::wstring_view chars(text.wx_str(), text.length());
    const std::wstring marks = delimiters.ToStdWstring();
    auto nextMark = [&chars, &marks](size_t from) {
        return marks.size() == 1 ? chars.find(marks[0], from) : chars.find_first_of(marks, from);
    };
    int count = 0;
    size_t pieceStart = 0;
    for (size_t i = nextMark(0); i != std::wstring_view::npos; i = nextMark(i + 1)) {
        list.emplace_back(chars.data() + pieceStart, i - pieceStart);
        ++count;
        pieceStart = i + 1;
    }
    list.emplace_back(chars.data() + pieceStart, chars.size() - pieceStart);
    return count + 1;
}

wxString JoinString(const StringList& list, const wxString& separator)
{
    wxString out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += separator;
        out += list[i];
    }
    return out;
}

}  // namespace Tolvane
