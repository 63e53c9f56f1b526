#include "base/ServiceConfig.h"

#include "base/Settings.h"
#include "base/Trace.h"
#include "platform/Platform.h"

#include <fstream>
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

// Looks the key up in the file; false when the file or the key is missing.
bool ReadFromFile(const wxString& key, wxString& value)
{
    wxString path = GetServiceConfigFilePath();
    if (path.empty()) return false;
    std::ifstream in(std::string(path.utf8_str()), std::ios::binary);
    if (!in) return false;
    std::ostringstream os;
    os << in.rdbuf();
    std::string bytes = os.str();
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

}  // namespace

const std::vector<ServiceSettingDefault>& GetServiceSettingDefaults() { return kDefaults; }

wxString GetServiceConfigFilePath()
{
    wxString folder = GetLocalAppDataPath();
    if (folder.empty()) return wxString();
    return folder + Platform::kPathSeparator + kFileName;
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
    if (!ReadFromFile(key, value)) {
        value = wxString::FromUTF8(d->value);
        TV_TRACE("  default in force");
    } else {
        TV_TRACE("  taken from the file");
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
