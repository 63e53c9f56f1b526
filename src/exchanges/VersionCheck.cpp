// The published version: where it lies, how it is fetched, and the menu's check
// of this client against it.
#include "exchanges/VersionCheck.h"

#include "base/ServiceConfig.h"
#include "base/Trace.h"
#include "exchanges/DownloadFetch.h"
#include "exchanges/OneAtATime.h"
#include "platform/Platform.h"
#include "platform/Seams.h"
#include "transport/CurlHolder.h"
#include "transport/Messages.h"
#include "transport/Regex.h"
#include "transport/ServiceRequest.h"

#include <wx/arrstr.h>
#include <wx/defs.h>
#include <wx/utils.h>

#include <algorithm>
#include <vector>

namespace Tolvane {

namespace {

// The published version text stays where every released client looks for it;
// the packages for this system lie in a folder of their own.
const char* const kClientFolder = "download/client/windows//";
const char* const kPackageFolder = "download/client/linux/";

wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

wxString Version() { return U(TVSA_SOFTWARE_VERSION); }

// One fetch of the version text, posted (with an empty form) or got; the
// text in the ANSI code page, as every answer of the service.
CURLcode FetchText(const wxString& url, bool post, wxString& reply, long& httpCode, bool& haveHandle)
{
    std::string bytes;
    const CURLcode res = FetchSiteFile(url, post, kMaxResponseBodyBytes, bytes, httpCode, haveHandle);
    reply = Platform::FromAnsi(bytes);
    return res;
}

// The version text as the service publishes it (posted, as the service
// expects). A plain web server refuses a post to a file with 405: the text is
// then got, as a browser would.
wxString FetchVersionText(const wxString& url, bool& answered)
{
    answered = false;
    try {
        wxString reply;
        long httpCode = 0;
        bool haveHandle = true;
        CURLcode res = FetchText(url, true, reply, httpCode, haveHandle);
        if (!haveHandle) return wxString();
        if (res != CURLE_OK) {
            ShowDownloadFailure(url, res);
            return wxString();
        }
        if (httpCode == 405) {
            reply.clear();
            res = FetchText(url, false, reply, httpCode, haveHandle);
            if (!haveHandle) return wxString();
            if (res != CURLE_OK) {
                ShowDownloadFailure(url, res);
                return wxString();
            }
        }
        if (!CheckHttpCodeAndShowMessage(httpCode)) return wxString();
        answered = true;
        return UrlDecode(reply);
    } catch (...) {
        Seams::MessageBox(wxT("catch(...)"), wxT("Message"), wxOK | wxCENTRE, nullptr);
        return wxString();
    }
}

bool versionCheckRunning = false;

}  // namespace

wxString GetVersionTextUrl() { return GetDownloadSiteBase() + kClientFolder + wxT("version.txt"); }

wxString GetInstallerFileName(const wxString& version, const PackageRelease& release)
{
    return wxString::Format(wxT("%s_%s%s_%s.deb"), kPackageName, version, release.suffix, kPackageArchitecture);
}

wxString GetInstallerUrl(const wxString& version, const PackageRelease& release)
{
    wxString name = GetInstallerFileName(version, release);
    name.Replace(wxT("+"), wxT("%2B"));
    return GetDownloadSiteBase() + kPackageFolder + version + wxT("/") + name;
}

wxString GetPackageSumsUrl(const wxString& version)
{
    return GetDownloadSiteBase() + kPackageFolder + version + wxT("/SHA256SUMS");
}

wxString GetInstallHint(const wxString& path)
{
    wxString quoted = path;
    quoted.Replace(wxT("'"), wxT("'\\''"));
    return wxString::Format(
        U("\n\n保存したパッケージは、端末で次のコマンドを実行してインストールしてください。\nsudo apt install '%s'"),
        quoted);
}

wxString GetVersionText()
{
    bool answered = false;
    return GetVersionText(answered);
}

wxString GetVersionText(bool& answered)
{
    const wxString url = GetVersionTextUrl();
    TV_TRACE("url = %s", url);
    const wxString version = FindVersionNumber(FetchVersionText(url, answered));
    TV_TRACE("version = %s", version);
    return version;
}

wxString FindVersionNumber(const wxString& versionText)
{
    static const PosixRegex versionPattern("([0-9]+\\.[0-9]+\\.[0-9]+)");
    std::vector<wxString> groups;
    if (versionPattern.Search(versionText, groups) && groups.size() > 1) return groups[1];
    return wxString();
}

int CompareVersionNumbers(const wxString& a, const wxString& b)
{
    const wxArrayString left = wxSplit(a, wxT('.'), wxT('\0'));
    const wxArrayString right = wxSplit(b, wxT('.'), wxT('\0'));
    for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        // Compared as digit strings: no number is too long to compare.
        wxString x = i < left.size() ? left[i] : wxString(wxT("0"));
        wxString y = i < right.size() ? right[i] : wxString(wxT("0"));
        while (x.length() > 1 && x[0] == wxT('0')) x.Remove(0, 1);
        while (y.length() > 1 && y[0] == wxT('0')) y.Remove(0, 1);
        if (x.length() != y.length()) return x.length() < y.length() ? -1 : 1;
        const int order = x.compare(y);
        if (order != 0) return order < 0 ? -1 : 1;
    }
    return 0;
}

bool IsNewerThanThisClient(const wxString& version)
{
    return CompareVersionNumbers(version, Version()) > 0;
}

bool CheckVersionFromMenu(wxWindow* parent)
{
    OneAtATime running(versionCheckRunning);
    if (!running) {
        TV_TRACE("  a version check is running already");
        return false;
    }
    wxString latest;
    {
        wxBusyCursor busy;
        latest = GetVersionText();
    }
    if (latest.empty()) return false;
    const wxString title = U("バージョン確認");
    // An older published version is no update: this client is the latest there is.
    if (!IsNewerThanThisClient(latest)) {
        Seams::MessageBox(U("お使いのプログラムのバージョンは最新版です。"), title, wxOK | wxICON_INFORMATION, parent);
        return false;
    }
    const wxString question = wxString::Format(
        U("お使いのプログラムのバージョン(%s)は最新版ではありません。\n最新版のプログラムをダウンロードしますか？"), Version());
    if (Seams::MessageBox(question, title, wxYES_NO | wxICON_EXCLAMATION, parent) != wxYES) return false;
    wxString saved;
    if (!DownloadLatestExecuteFile(parent, saved)) return false;
    Seams::MessageBox(U("ダウンロードが完了しました。プログラムを終了します。") + GetInstallHint(saved), title,
                      wxOK | wxICON_INFORMATION, parent);
    return true;
}

}  // namespace Tolvane
