#include "base/Settings.h"

#include "base/SettingsFields.h"
#include "base/SettingsFile.h"
#include "base/SettingsSave.h"
#include "base/SettingsText.h"
#include "base/Trace.h"
#include "platform/FileLock.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <variant>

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
    /// The system's settings file whose failed reading caused it, if that was the cause.
    std::string systemPath;
};

Protection& TheProtection()
{
    static Protection protection;
    return protection;
}

void Protect(const std::string& path, const char* why, int errorNumber, const std::string& systemPath = std::string())
{
    TV_TRACE("Error: settings file kept as it is (%s, errno = %d)", why, errorNumber);
    Protection& p = TheProtection();
    if (p.path == path) return;
    p.path = path;
    p.noticed = false;
    p.systemPath = systemPath;
}

// A new user's start: the system's settings file, from the first system
// folder that has one. Applied only when it can be read whole; otherwise the
// record keeps the built-in values and the user's path is protected, so that
// no file of theirs is made from them.
void ReadSystemTvProgSettings(TvProgSettings& s, const std::string& ownPath)
{
    for (const wxString& folder : GetSystemSettingsFolders()) {
        const std::string path(wxString(folder + Platform::kPathSeparator + kSettingsFileName).utf8_str());
        std::string bytes;
        int errorNumber = 0;
        switch (ReadSettingsFile(path, bytes, errorNumber)) {
        case SettingsFileRead::Missing:
            continue;
        case SettingsFileRead::Failed:
            TV_TRACE("Error: the system's settings file %s cannot be read", wxString::FromUTF8(path.c_str()));
            Protect(ownPath, "the system's settings file is unreadable", errorNumber, path);
            return;
        case SettingsFileRead::Read:
            break;
        }
        TvProgSettings fromSystem = s;
        if (!ParseTvProgSettings(bytes, fromSystem)) {
            TV_TRACE("Error: the system's settings file %s is not wholly decodable", wxString::FromUTF8(path.c_str()));
            Protect(ownPath, "the system's settings file is undecodable", 0, path);
            return;
        }
        TV_TRACE("a new user starts from %s", wxString::FromUTF8(path.c_str()));
        s = std::move(fromSystem);
        return;
    }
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

// Pieces of a list line between marks (any of the characters of `marks`), as
// SplitString makes them. The list gets its room first: a wxString is copied,
// not moved, when the list grows, and a favourites line can hold ten thousand
// pieces.
int SplitPieces(std::wstring_view chars, std::wstring_view marks, StringList& list)
{
    if (chars.empty()) return 0;
    const bool oneMark = marks.size() == 1;
    auto isMark = [&](wchar_t c) { return oneMark ? c == marks[0] : marks.find(c) != std::wstring_view::npos; };
    auto nextMark = [&](size_t from) { return oneMark ? chars.find(marks[0], from) : chars.find_first_of(marks, from); };
    const size_t pieces = static_cast<size_t>(std::count_if(chars.begin(), chars.end(), isMark)) + 1;
    list.reserve(list.size() + pieces);
    size_t pieceStart = 0;
    for (size_t i = nextMark(0); i != std::wstring_view::npos; i = nextMark(i + 1)) {
        list.emplace_back(chars.data() + pieceStart, i - pieceStart);
        pieceStart = i + 1;
    }
    list.emplace_back(chars.data() + pieceStart, chars.size() - pieceStart);
    return static_cast<int>(pieces);
}

bool ParseBool(const wxString& value) { return value.Lower() == wxT("true"); }

wxString BoolText(bool b) { return b ? wxT("true") : wxT("false"); }

// What the field's line in the file says, applied to the record.
void ReadValue(const TvProgSettingsField& field, std::wstring_view rest, TvProgSettings& s)
{
    std::visit(
        [&](auto member) {
            auto& target = s.*member;
            using T = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<T, StringList>) {
                SplitPieces(rest, field.separator, target);
            } else if constexpr (std::is_same_v<T, bool>) {
                target = ParseBool(wxString(rest.data(), rest.size()));
            } else {
                const wxString value(rest.data(), rest.size());
                if (field.read == SettingRead::IfNotEmpty && value.empty()) return;
                if (field.read == SettingRead::IfFileExists && !FileExists(value)) return;
                target = value;
            }
        },
        field.member);
}

// The value of the field's line in the file.
wxString LineValue(const TvProgSettingsField& field, const TvProgSettings& s)
{
    if (field.writtenOnlyWhile != nullptr && !(s.*field.writtenOnlyWhile)) return wxString();
    return std::visit(
        [&](auto member) -> wxString {
            const auto& value = s.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, StringList>)
                return OneLineList(value, field.separator);
            else if constexpr (std::is_same_v<T, bool>)
                return BoolText(value);
            else
                return OneLine(value);
        },
        field.member);
}

// A list by its length: the favourites can be thousands.
wxString TraceValue(const TvProgSettingsField& field, const TvProgSettings& s)
{
    return std::visit(
        [&](auto member) -> wxString {
            const auto& value = s.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, StringList>)
                return wxString::Format(wxT("%zu"), value.size());
            else if constexpr (std::is_same_v<T, bool>)
                return value ? wxT("1") : wxT("0");
            else
                return value;
        },
        field.member);
}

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

std::vector<wxString> GetSystemSettingsFolders()
{
    std::vector<wxString> folders;
    for (const wxString& base : Platform::SystemConfigFolders())
        folders.push_back(wxString::Format(wxT("%s/Tolvane/Standalone"), base));
    return folders;
}

namespace {

// The first reading, when it runs beside the start-up. Joined at the latest
// when the program ends, so the thread never outlives the record.
struct AsideReading {
    std::thread thread;
    ~AsideReading()
    {
        if (thread.joinable()) thread.join();
    }
};

AsideReading& Aside()
{
    static AsideReading aside;
    return aside;
}

}  // namespace

void ReadTvProgSettingsAside()
{
    AsideReading& aside = Aside();
    if (aside.thread.joinable()) return;
    try {
        aside.thread = std::thread([] { GetTvProgSettings(1); });
    } catch (const std::system_error&) {
        // No thread to spare: TakeFirstTvProgSettings reads the file itself.
    }
}

TvProgSettings& TakeFirstTvProgSettings()
{
    AsideReading& aside = Aside();
    if (!aside.thread.joinable()) return GetTvProgSettings(1);
    aside.thread.join();
    return GetTvProgSettings(0);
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
    // Lines are looked at in place: the favourites line alone can be hundreds
    // of kilobytes, read before the main window shows.
    const std::wstring_view text(decoded.text.wx_str(), decoded.text.length());
    size_t start = 0;
    const size_t n = text.length();
    while (start < n) {
        // Two library searches rather than a character-by-character one.
        size_t end = text.find(L'\n', start);
        if (end == std::wstring_view::npos) end = n;
        end = std::min(end, text.substr(0, end).find(L'\r', start));
        const std::wstring_view line = text.substr(start, end - start);
        if (end < n && text[end] == L'\r' && end + 1 < n && text[end + 1] == L'\n')
            start = end + 2;
        else
            start = end + 1;

        for (const TvProgSettingsField& field : kTvProgSettingsFields) {
            const std::wstring_view key(field.key);
            if (line.size() > key.size() && line[key.size()] == L'=' && line.substr(0, key.size()) == key) {
                ReadValue(field, line.substr(key.size() + 1), s);
                break;
            }
        }
    }
    return decoded.complete;
}

bool ReadTvProgSettings(TvProgSettings& s)
{
    wxString folder = GetLocalAppDataPath();
    if (folder.empty()) return false;

    const TvProgSettings defaults;
    for (const TvProgSettingsField& field : kTvProgSettingsFields)
        if (field.resetByRead) std::visit([&](auto member) { s.*member = defaults.*member; }, field.member);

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
            ReadSystemTvProgSettings(s, path);
            return true;
        case SettingsFileRead::Failed:
            Protect(path, "unreadable", errorNumber);
            return true;
        case SettingsFileRead::Read:
            break;
    }
    // The writer never leaves an empty file; the lock of a save makes one
    // before the first write, and that must not hide the system's settings.
    if (bytes.empty()) {
        ReadSystemTvProgSettings(s, path);
        return true;
    }
    if (!ParseTvProgSettings(bytes, s)) Protect(path, "undecodable bytes", 0);
    for (const TvProgSettingsField& field : kTvProgSettingsFields)
        if (field.traceName != nullptr) TV_TRACE("  settings.%s = %s", field.traceName, TraceValue(field, s));
    return true;
}

std::string FormatTvProgSettings(const TvProgSettings& s)
{
    // Put together piece by piece: a NUL in a value must not end it early.
    wxString t;
    for (const TvProgSettingsField& field : kTvProgSettingsFields)
        t << field.key << wxT('=') << LineValue(field, s) << wxT("\r\n");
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

wxString GetUnreadableSystemSettingsPath()
{
    if (!IsTvProgSettingsFileProtected()) return wxString();
    return wxString::FromUTF8(TheProtection().systemPath.c_str());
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
    const std::wstring marks = delimiters.ToStdWstring();
    return SplitPieces(std::wstring_view(text.wx_str(), text.length()), marks, list);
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
