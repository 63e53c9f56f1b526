// Service parameters that are fixed for one installation: the download site and
// the cipher key and IV texts shared with the service.
//
// They live in TolvaneService.ini: the user's own beside the settings file, in
// GetLocalAppDataPath(), and the administrator's for every user of the PC in
// the system's settings folders (GetSystemSettingsFolders()). UTF-8 lines
// "Key=Value" (the value is everything after the first "=", kept as it
// stands), blank lines and lines starting with "#" or ";" ignored. A key in
// the user's file wins over the same key in a system file, which wins over
// the built-in value; of two system files the one in the more important
// folder wins. The client only reads these files, never writes them; a missing
// file, a missing key or an unknown key leaves the next one in force, so a
// fresh installation works without any. A system file that cannot be read or
// is not UTF-8 text counts for nothing (the user is told once). The settings
// file TolvaneStandaloneClient.ini keeps its twelve lines and knows nothing of
// these.
#pragma once

#include <wx/string.h>

#include <vector>

namespace Tolvane {

/// Key names of TolvaneService.ini.
namespace ServiceKeys {
/// Base address of the download site; the version text and the installers lie below it.
constexpr const char* kDownloadSiteBase = "DownloadSiteBase";
/// The download site's public key (Base64 of an Ed25519 key): the packages it
/// offers are checked against the list of sums it signs. No built-in value.
constexpr const char* kDownloadSiteKey = "DownloadSiteKey";
/// Key and IV texts of the logon exchange.
constexpr const char* kLogonKey = "LogonKey";
constexpr const char* kLogonIv = "LogonIv";
/// Key and IV texts of the password change exchange.
constexpr const char* kPasswordChangeKey = "PasswordChangeKey";
constexpr const char* kPasswordChangeIv = "PasswordChangeIv";
/// Key and IV texts of the password reissue exchange.
constexpr const char* kReissueKey = "ReissueKey";
constexpr const char* kReissueIv = "ReissueIv";
/// Key and IV texts of the enciphered scripts of the terminal identifier.
constexpr const char* kScriptKey = "ScriptKey";
constexpr const char* kScriptIv = "ScriptIv";
}  // namespace ServiceKeys

/// One known setting and its built-in default.
struct ServiceSettingDefault {
    const char* key;
    const char* value;
};

/// Every known key with its default, in file order.
const std::vector<ServiceSettingDefault>& GetServiceSettingDefaults();

/// Full path of TolvaneService.ini, or empty when there is no settings folder.
wxString GetServiceConfigFilePath();

/// The value of a known key: from the user's file, else from a system file,
/// else the default. An unknown key gives the empty text. The files are read
/// on every call, so an edit takes effect without a restart.
wxString GetServiceSetting(const wxString& key);

/// Reads the system files now, so that one that cannot be used is known from
/// the start; true when the user is still to be told of one.
bool CheckSystemServiceConfig();
/// A system file that could not be used, each once a run: its path the first
/// time it is asked after the file turned out unreadable or damaged; empty
/// when there is nothing (more) to tell.
wxString TakeServiceConfigNotice();

/// Download site base address, always ending with "/"
/// (default "http://127.0.0.1:8080/", where tolvane-service listens when started
/// without --port).
wxString GetDownloadSiteBase();
/// The download site's public key text as configured (empty when none).
wxString GetDownloadSiteKey();

/// Key and IV texts of the logon exchange (user ID and first terminal digest).
wxString GetLogonCipherKey();
wxString GetLogonCipherIv();
/// Key and IV texts of the password change exchange.
wxString GetPasswordChangeCipherKey();
wxString GetPasswordChangeCipherIv();
/// Key and IV texts of the password reissue exchange.
wxString GetReissueCipherKey();
wxString GetReissueCipherIv();
/// Key and IV texts of the enciphered terminal-identifier scripts.
wxString GetScriptCipherKey();
wxString GetScriptCipherIv();

}  // namespace Tolvane
