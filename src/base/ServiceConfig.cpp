#include "base/ServiceConfig.h"

#include "base/Settings.h"
#include "base/SettingsFile.h"
#include "base/SettingsText.h"
#include "base/Trace.h"
#include "platform/Platform.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <sstream>

namespace Tolvane {

namespace {

const char* const kFileName = "TolvaneService.ini";

// The cipher texts are shared with the service; the defaults are the values the
// service was built with, so an installation without the file still talks to it.
const std::vector<ServiceSettingDefault> kDefaults = {
    {ServiceKeys::kDownloadSiteBase, "http://127.0.0.1:8080/"},
    {ServiceKeys::kDownloadSiteKey, ""},
    {ServiceKeys::kLogonKey, "Tn5^Rb8*Ck3=Yh6~"},
    {ServiceKeys::kLogonIv, "Qw7+Lp2#Zx9!Mv4&"},
    {ServiceKeys::kPasswordChangeKey, "Np6&Xr3*Bm8#Kt1="},
    {ServiceKeys::kPasswordChangeIv, "Ue2@Wq7!Ja4^Ls9+"},
    {ServiceKeys::kReissueKey, "Gf1#Vk6+Ot3&Ea8*"},
    {ServiceKeys::kReissueIv, "Hc4~Dz9^Sj2!Pw7@"},
    {ServiceKeys::kScriptKey, "Lx8*Cn1@Wg6#Zd3+"},
    {ServiceKeys::kScriptIv, "Ym5!Iu2=Rs7~Fb4^"},
};

const ServiceSettingDefault* FindDefault(const wxString& key)
{
    for (const ServiceSettingDefault& d : kDefaults)
        if (key == wxString::FromUTF8(d.key)) return &d;
    return nullptr;
}

// Only the download address and key may appear in the trace; the rest are cipher secrets.
bool IsSecret(const wxString& key)
{
    return key != wxString::FromUTF8(ServiceKeys::kDownloadSiteBase) &&
           key != wxString::FromUTF8(ServiceKeys::kDownloadSiteKey);
}

// Looks the key up in the file's bytes; false when the key is missing.
bool FindInText(const std::string& text, const wxString& key, wxString& value)
{
    std::string bytes = text;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);

    bool found = false;
    std::istringstream lines(bytes);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        wxString name = wxString::FromUTF8(line.substr(0, eq)).Strip(wxString::both);
        if (name != key) continue;
        // A later line wins, as a hand-edited file is read from the top down.
        value = wxString::FromUTF8(line.substr(eq + 1));
        found = true;
    }
    return found;
}

// The system files that could not be used, and those the user was told about.
struct Trouble {
    std::mutex mutex;
    std::vector<std::string> due;
    std::set<std::string> told;
};

Trouble& TheTrouble()
{
    static Trouble trouble;
    return trouble;
}

void NoteTrouble(const std::string& path, const char* why, int errorNumber)
{
    TV_TRACE("Error: %s is not used (%s, errno = %d); the built-in values stand in for it",
             wxString::FromUTF8(path.c_str()), why, errorNumber);
    Trouble& t = TheTrouble();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.told.count(path) == 0 && std::find(t.due.begin(), t.due.end(), path) == t.due.end()) t.due.push_back(path);
}

// The administrator's file in one system folder, when it can be used whole:
// one that cannot be read, or holds bytes that are no UTF-8 text, would give
// some keys and silently lose others, so none of it counts.
bool ReadSystemFile(const std::string& path, std::string& bytes)
{
    int errorNumber = 0;
    switch (ReadSettingsFile(path, bytes, errorNumber)) {
    case SettingsFileRead::Missing:
        return false;
    case SettingsFileRead::Failed:
        NoteTrouble(path, "unreadable", errorNumber);
        return false;
    case SettingsFileRead::Read:
        break;
    }
    if (!IsValidUtf8(bytes.data(), bytes.size()) || bytes.find('\0') != std::string::npos) {
        NoteTrouble(path, "not UTF-8 text", 0);
        return false;
    }
    return true;
}

std::vector<std::string> SystemFilePaths()
{
    std::vector<std::string> paths;
    for (const wxString& folder : GetSystemSettingsFolders())
        paths.emplace_back(wxString(folder + Platform::kPathSeparator + kFileName).utf8_str());
    return paths;
}

// Looks the key up in the user's file, then in the system's files in their
// order; false when none of them has it.
bool ReadFromFiles(const wxString& key, wxString& value)
{
    const wxString own = GetServiceConfigFilePath();
    std::string bytes;
    int errorNumber = 0;
    if (!own.empty() && ReadSettingsFile(std::string(own.utf8_str()), bytes, errorNumber) == SettingsFileRead::Read &&
        FindInText(bytes, key, value)) {
        TV_TRACE("  taken from the user's file");
        return true;
    }
    for (const std::string& path : SystemFilePaths()) {
        if (ReadSystemFile(path, bytes) && FindInText(bytes, key, value)) {
            TV_TRACE("  taken from %s", wxString::FromUTF8(path.c_str()));
            return true;
        }
    }
    return false;
}

}  // namespace

const std::vector<ServiceSettingDefault>& GetServiceSettingDefaults() { return kDefaults; }

wxString GetServiceConfigFilePath()
{
    wxString folder = GetLocalAppDataPath();
    if (folder.empty()) return wxString();
    return folder + Platform::kPathSeparator + kFileName;
}

bool CheckSystemServiceConfig()
{
    std::string bytes;
    for (const std::string& path : SystemFilePaths()) ReadSystemFile(path, bytes);
    Trouble& t = TheTrouble();
    std::lock_guard<std::mutex> lock(t.mutex);
    return !t.due.empty();
}

wxString TakeServiceConfigNotice()
{
    Trouble& t = TheTrouble();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.due.empty()) return wxString();
    const std::string path = t.due.front();
    t.due.erase(t.due.begin());
    t.told.insert(path);
    return wxString::FromUTF8(path.c_str());
}

wxString GetServiceSetting(const wxString& key)
{
    TV_TRACE("key = %s", key);
    const ServiceSettingDefault* d = FindDefault(key);
    if (!d) {
        TV_TRACE("  unknown key");
        return wxString();
    }
    wxString value;
    if (!ReadFromFiles(key, value)) {
        value = wxString::FromUTF8(d->value);
        TV_TRACE("  default in force");
    }
    if (!IsSecret(key)) TV_TRACE("value = %s", value);
    return value;
}

wxString GetDownloadSiteBase()
{
    wxString base = GetServiceSetting(ServiceKeys::kDownloadSiteBase);
    if (base.empty()) base = wxString::FromUTF8(kDefaults.front().value);
    // The paths below the base are appended as they stand.
    if (!base.EndsWith(wxT("/"))) base += wxT("/");
    return base;
}

wxString GetDownloadSiteKey() { return GetServiceSetting(ServiceKeys::kDownloadSiteKey); }

wxString GetLogonCipherKey() { return GetServiceSetting(ServiceKeys::kLogonKey); }
wxString GetLogonCipherIv() { return GetServiceSetting(ServiceKeys::kLogonIv); }
wxString GetPasswordChangeCipherKey() { return GetServiceSetting(ServiceKeys::kPasswordChangeKey); }
wxString GetPasswordChangeCipherIv() { return GetServiceSetting(ServiceKeys::kPasswordChangeIv); }
wxString GetReissueCipherKey() { return GetServiceSetting(ServiceKeys::kReissueKey); }
wxString GetReissueCipherIv() { return GetServiceSetting(ServiceKeys::kReissueIv); }
wxString GetScriptCipherKey() { return GetServiceSetting(ServiceKeys::kScriptKey); }
wxString GetScriptCipherIv() { return GetServiceSetting(ServiceKeys::kScriptIv); }

}  // namespace Tolvane
