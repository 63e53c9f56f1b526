#include "transport/VersionCheck.h"

#include "base/ServiceConfig.h"
#include "base/Settings.h"
#include "base/Trace.h"
#include "platform/Platform.h"
#include "platform/Seams.h"
#include "transport/CurlHolder.h"
#include "transport/Messages.h"
#include "transport/Regex.h"
#include "transport/ServiceRequest.h"

#include <wx/defs.h>
#include <wx/filedlg.h>
#include <wx/utils.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace Tolvane {

namespace {

const char* const kClientFolder = "download/client/windows//";

wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

wxString Version() { return wxString::FromUTF8(TVSA_SOFTWARE_VERSION); }

// The installer is received into a file of its own beside the chosen one and
// takes the chosen name only once it has arrived whole, so a failed or cut-off
// download neither destroys a file the user chose to replace nor leaves a
// broken installer under the name the user will run.
class PartFile {
public:
    explicit PartFile(const wxString& target) : target_(target.fn_str()) {}
    ~PartFile()
    {
        if (part_.empty()) return;
        stream_.close();
        std::remove(part_.c_str());
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool Open()
    {
        for (int i = 0; i < 100; ++i) {
            std::string name = target_ + "." + std::to_string(getpid()) + "-" + std::to_string(i) + ".part";
            int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                TV_TRACE("  cannot create the download file, errno = %d", errno);
                return false;
            }
            ::close(fd);
            part_ = name;
            stream_.open(part_, std::ios::binary | std::ios::trunc);
            return stream_.is_open();
        }
        return false;
    }

    std::ostream* stream() { return &stream_; }

    bool Commit()
    {
        stream_.flush();
        bool ok = stream_.good();
        stream_.close();
        ok = ok && !stream_.fail();
        if (!ok || std::rename(part_.c_str(), target_.c_str()) != 0) {
            TV_TRACE("  cannot store the download, errno = %d", errno);
            return false;
        }
        part_.clear();
        return true;
    }

private:
    std::string target_;
    std::string part_;
    std::ofstream stream_;
};

// The transfer itself; the caller shows the outcome once the busy cursor is gone.
CURLcode Download(const wxString& url, PartFile& file, long& httpCode, bool& haveHandle)
{
    CurlHolder holder;
    haveHandle = holder.curl != nullptr;
    if (!haveHandle) return CURLE_FAILED_INIT;
    SetCurlUrl(holder.curl, url);
    curl_easy_setopt(holder.curl, CURLOPT_WRITEFUNCTION, callbackWrite3);
    curl_easy_setopt(holder.curl, CURLOPT_WRITEDATA, static_cast<void*>(file.stream()));
    curl_easy_setopt(holder.curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(holder.curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(holder.curl, CURLOPT_XFERINFOFUNCTION, callbackProgress);
    SetProxySettings(holder.curl, url);
    CURLcode res = MyCurlEasyPerformForRetry(holder.curl);
    TV_TRACE("res = %d", static_cast<int>(res));
    curl_easy_getinfo(holder.curl, CURLINFO_RESPONSE_CODE, &httpCode);
    TV_TRACE("httpCode = %ld", httpCode);
    return res;
}

}  // namespace

wxString GetVersionTextUrl() { return GetDownloadSiteBase() + kClientFolder + wxT("version.txt"); }

wxString GetInstallerFileName(const wxString& version)
{
    return wxString::Format(wxT("TolvaneWindowsClient_%s.exe"), version);
}

wxString GetInstallerUrl(const wxString& version)
{
    return GetDownloadSiteBase() + kClientFolder + version + wxT("/") + GetInstallerFileName(version);
}

wxString GetVersionText()
{
    const wxString url = GetVersionTextUrl();
    TV_TRACE("url = %s", url);
    const wxString reply = ReqSve(url, wxString(), true);
    static const PosixRegex versionPattern("([0-9]+\\.[0-9]+\\.[0-9]+)");
    std::vector<wxString> groups;
    wxString version;
    if (versionPattern.Search(reply, groups) && groups.size() > 1) version = groups[1];
    TV_TRACE("version = %s", version);
    return version;
}

int CheckAllowedVersion(const wxString& exeVer)
{
    TV_TRACE("exeVer = %s", exeVer);
    if (exeVer.empty()) return 0;
    StringList pieces;
    SplitString(exeVer, wxT("."), pieces);
    if (pieces.size() != 3) return 0;
    long n[3];
    for (int i = 0; i < 3; ++i)
        if (!pieces[i].ToLong(&n[i], 10)) return 0;
    int cls = n[0] != 1 ? 1 : n[1] != 0 ? 2 : n[2] != 0 ? 3 : 4;
    TV_TRACE("class = %d", cls);
    return cls;
}

bool CheckVersionGate(const wxString& exeVer, wxWindow* parent, wxString& messageId, wxString& message)
{
    const int cls = CheckAllowedVersion(exeVer);
    if (cls >= 3) return true;
    if (cls == 0) {
        messageId = U(kMsgIdServerVersionError);
        message = U("接続先 Tolvane サーバーが、本プログラムのバージョンに対応していません。");
        TV_TRACE("messageId = %s", messageId);
        return false;
    }
    const wxString question = wxString::Format(
        U("お使いのプログラムのバージョン(%s)が接続先 Tolvane サーバーに対応しておりません。\n最新版をダウンロードしますか？"),
        Version());
    const int answer = Seams::MessageBox(question, U("警告"), wxYES_NO | wxICON_EXCLAMATION, parent);
    if (answer == wxYES && DownloadLatestExecuteFile(parent)) {
        messageId = U(kMsgIdUpdateDownloaded);
        message = U("D:最新版プログラムのダウンロードが完了しました。プログラムを終了します。");
    } else {
        messageId = U(kMsgIdUpdateCancelled);
        message = U("M:最新版プログラムのダウンロードを中断しました。");
    }
    TV_TRACE("messageId = %s", messageId);
    return false;
}

bool CheckVersionFromMenu(wxWindow* parent)
{
    const wxString latest = GetVersionText();
    if (latest.empty()) return false;
    const wxString title = U("バージョン確認");
    if (latest == Version()) {
        Seams::MessageBox(U("お使いのプログラムのバージョンは最新版です。"), title, wxOK | wxICON_INFORMATION, parent);
        return false;
    }
    const wxString question = wxString::Format(
        U("お使いのプログラムのバージョン(%s)は最新版ではありません。\n最新版のプログラムをダウンロードしますか？"), Version());
    if (Seams::MessageBox(question, title, wxYES_NO | wxICON_EXCLAMATION, parent) != wxYES) return false;
    if (!DownloadLatestExecuteFile(parent)) return false;
    Seams::MessageBox(U("ダウンロードが完了しました。プログラムを終了します。"), title, wxOK | wxICON_INFORMATION, parent);
    return true;
}

bool DownloadLatestExecuteFile(wxWindow* parent)
{
    const wxString version = GetVersionText();
    if (version.empty()) return false;

    Seams::FileDialogRequest request;
    request.parent = parent;
    request.message = U("保存先ファイルを指定");
    request.defaultDir = Platform::ExecutableFolder();
    request.defaultFile = GetInstallerFileName(version);
    request.wildcard = U("実行ファイル(*.exe)|*.exe");
    request.style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    wxString path;
    if (!Seams::FileDialog(request, path)) {
        TV_TRACE("  no file chosen");
        return false;
    }
    TV_TRACE("path = %s", path);

    try {
        const wxString url = GetInstallerUrl(version);
        TV_TRACE("url = %s", url);
        PartFile file(path);
        CURLcode res = CURLE_WRITE_ERROR;
        long httpCode = 0;
        bool haveHandle = true;
        {
            wxBusyCursor busy;
            if (file.Open()) res = Download(url, file, httpCode, haveHandle);
        }
        if (!haveHandle) return false;
        if (!CheckCurlResCodeAndShowMessage(res)) return false;
        // An error page saved under the installer's name is no installer.
        if (!CheckHttpCodeAndShowMessage(httpCode)) return false;
        if (!file.Commit()) return CheckCurlResCodeAndShowMessage(CURLE_WRITE_ERROR);
        TV_TRACE("  installer saved");
        return true;
    } catch (...) {
        Seams::MessageBox(wxT("catch(...)"), wxT("Message"), wxOK | wxCENTRE, nullptr);
        return false;
    }
}

}  // namespace Tolvane
