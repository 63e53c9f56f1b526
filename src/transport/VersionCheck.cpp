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
#include <wx/filename.h>
#include <wx/progdlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace Tolvane {

namespace {

// The published version text stays where every released client looks for it;
// the packages for this system lie in a folder of their own.
const char* const kClientFolder = "download/client/windows//";
const char* const kPackageFolder = "download/client/linux/";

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

// Only one version check or download at a time: the progress dialog lets
// events through, and a second check started from there would run a second
// transfer inside the first one.
class RunningFlag {
public:
    explicit RunningFlag(bool& flag) : flag_(flag), acquired_(!flag) { if (acquired_) flag_ = true; }
    ~RunningFlag() { if (acquired_) flag_ = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;
    explicit operator bool() const { return acquired_; }

private:
    bool& flag_;
    bool acquired_;
};
bool versionCheckRunning = false;

// What the progress dialog of a download shows, and whether the user cancelled.
struct DownloadProgress {
    wxProgressDialog* dialog = nullptr;
    wxString heading;  ///< the first line of the dialog's text: what is downloaded
    bool cancelled = false;
    curl_off_t shown = -1;
    std::chrono::steady_clock::time_point lastUpdate;
};

wxString ReceivedText(curl_off_t now, curl_off_t total)
{
    const wxString received = wxString::Format(wxT("%lld"), static_cast<long long>(now));
    if (total <= 0) return wxString::Format(U("%s バイト受信しました。"), received);
    return wxString::Format(U("%s / %lld バイト受信しました。"), received, static_cast<long long>(total));
}

// Transfer-information callback of the download: traces as callbackProgress
// does, shows the bytes received and ends the transfer once the user cancels.
int DownloadProgressCallback(void* userdata, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                             curl_off_t ulnow)
{
    callbackProgress(nullptr, dltotal, dlnow, ultotal, ulnow);
    auto* progress = static_cast<DownloadProgress*>(userdata);
    if (progress == nullptr || progress->dialog == nullptr) return 0;
    if (progress->cancelled) return 1;
    const auto now = std::chrono::steady_clock::now();
    // The dialog is redrawn a few times a second, and always when the count moved
    // after a pause; every call lets the cancel button be heard.
    if (dlnow == progress->shown && now - progress->lastUpdate < std::chrono::milliseconds(100)) return 0;
    progress->lastUpdate = now;
    progress->shown = dlnow;
    bool goOn = true;
    if (dltotal > 0) {
        // The full mark would turn the dialog into a finished one that waits to be closed.
        const int permille = static_cast<int>(std::min<curl_off_t>(999, dlnow * 1000 / dltotal));
        goOn = progress->dialog->Update(permille, progress->heading + ReceivedText(dlnow, dltotal));
    } else {
        goOn = progress->dialog->Pulse(progress->heading + ReceivedText(dlnow, dltotal));
    }
    if (!goOn) {
        TV_TRACE("  the user cancelled the download");
        progress->cancelled = true;
        return 1;
    }
    return 0;
}

// The transfer itself; the caller shows the outcome once the dialog is gone.
// An installer may take minutes on a slow line: instead of the session's limit
// on the whole transfer it gets a limit on stalls, and one on connecting.
CURLcode Download(const wxString& url, PartFile& file, long& httpCode, bool& haveHandle,
                  DownloadProgress& progress)
{
    CurlHolder holder;
    haveHandle = holder.curl != nullptr;
    if (!haveHandle) return CURLE_FAILED_INIT;
    SetCurlUrl(holder.curl, url);
    curl_easy_setopt(holder.curl, CURLOPT_WRITEFUNCTION, callbackWrite3);
    curl_easy_setopt(holder.curl, CURLOPT_WRITEDATA, static_cast<void*>(file.stream()));
    curl_easy_setopt(holder.curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(holder.curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(holder.curl, CURLOPT_XFERINFOFUNCTION, DownloadProgressCallback);
    curl_easy_setopt(holder.curl, CURLOPT_XFERINFODATA, static_cast<void*>(&progress));
    curl_easy_setopt(holder.curl, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(holder.curl, CURLOPT_CONNECTTIMEOUT, kTransferTimeoutSeconds);
    curl_easy_setopt(holder.curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(holder.curl, CURLOPT_LOW_SPEED_TIME, kDownloadStallSeconds);
    SetProxySettings(holder.curl, url);
    CURLcode res = MyCurlEasyPerformForRetry(holder.curl);
    TV_TRACE("res = %d", static_cast<int>(res));
    curl_easy_getinfo(holder.curl, CURLINFO_RESPONSE_CODE, &httpCode);
    TV_TRACE("httpCode = %ld", httpCode);
    return res;
}

// One fetch of the version text, posted (with an empty form) or got.
CURLcode FetchText(const wxString& url, bool post, wxString& reply, long& httpCode, bool& haveHandle)
{
    CurlHolder holder;
    haveHandle = holder.curl != nullptr;
    if (!haveHandle) return CURLE_FAILED_INIT;
    SetCurlUrl(holder.curl, url);
    if (post) {
        curl_easy_setopt(holder.curl, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(holder.curl, CURLOPT_POSTFIELDSIZE, 0L);
    }
    curl_easy_setopt(holder.curl, CURLOPT_WRITEFUNCTION, callbackWrite);
    curl_easy_setopt(holder.curl, CURLOPT_WRITEDATA, static_cast<void*>(&reply));
    curl_easy_setopt(holder.curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(holder.curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(holder.curl, CURLOPT_XFERINFOFUNCTION, callbackProgress);
    SetProxySettings(holder.curl, url);
    const CURLcode res = MyCurlEasyPerformForRetry(holder.curl);
    curl_easy_getinfo(holder.curl, CURLINFO_RESPONSE_CODE, &httpCode);
    TV_TRACE("post = %d, res = %d, httpCode = %ld", post, static_cast<int>(res), httpCode);
    return res;
}

// The version text as the service publishes it (posted, as the service
// expects). A plain web server refuses a post to a file with 405: the text is
// then got, as a browser would.
wxString FetchVersionText(const wxString& url)
{
    try {
        wxString reply;
        long httpCode = 0;
        bool haveHandle = true;
        CURLcode res = FetchText(url, true, reply, httpCode, haveHandle);
        if (!haveHandle || !CheckCurlResCodeAndShowMessage(res)) return wxString();
        if (httpCode == 405) {
            reply.clear();
            res = FetchText(url, false, reply, httpCode, haveHandle);
            if (!haveHandle || !CheckCurlResCodeAndShowMessage(res)) return wxString();
        }
        if (!CheckHttpCodeAndShowMessage(httpCode)) return wxString();
        return UrlDecode(reply);
    } catch (...) {
        Seams::MessageBox(wxT("catch(...)"), wxT("Message"), wxOK | wxCENTRE, nullptr);
        return wxString();
    }
}

// The folder the save dialog starts in: the user's download folder (XDG), or
// the home folder when there is none.
wxString DownloadFolder()
{
    wxString folder = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Downloads);
    if (folder.empty() || !wxFileName::DirExists(folder)) folder = wxGetHomeDir();
    return folder;
}

// How the user installs the saved package; the path is quoted for a shell.
wxString InstallHint(const wxString& path)
{
    wxString quoted = path;
    quoted.Replace(wxT("'"), wxT("'\\''"));
    return wxString::Format(
        U("\n\n保存したパッケージは、端末で次のコマンドを実行してインストールしてください。\nsudo apt install '%s'"),
        quoted);
}

}  // namespace

wxString GetVersionTextUrl() { return GetDownloadSiteBase() + kClientFolder + wxT("version.txt"); }

wxString GetInstallerFileName(const wxString& version)
{
    return wxString::Format(wxT("%s_%s_%s.deb"), kPackageName, version, kPackageArchitecture);
}

wxString GetInstallerUrl(const wxString& version)
{
    return GetDownloadSiteBase() + kPackageFolder + version + wxT("/") + GetInstallerFileName(version);
}

wxString GetVersionText()
{
    const wxString url = GetVersionTextUrl();
    TV_TRACE("url = %s", url);
    const wxString version = FindVersionNumber(FetchVersionText(url));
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
    wxString saved;
    if (answer == wxYES && DownloadLatestExecuteFile(parent, saved)) {
        messageId = U(kMsgIdUpdateDownloaded);
        message = U("D:最新版プログラムのダウンロードが完了しました。プログラムを終了します。") + InstallHint(saved);
    } else {
        messageId = U(kMsgIdUpdateCancelled);
        message = U("M:最新版プログラムのダウンロードを中断しました。");
    }
    TV_TRACE("messageId = %s", messageId);
    return false;
}

bool CheckVersionFromMenu(wxWindow* parent)
{
    RunningFlag running(versionCheckRunning);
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
    if (latest == Version()) {
        Seams::MessageBox(U("お使いのプログラムのバージョンは最新版です。"), title, wxOK | wxICON_INFORMATION, parent);
        return false;
    }
    const wxString question = wxString::Format(
        U("お使いのプログラムのバージョン(%s)は最新版ではありません。\n最新版のプログラムをダウンロードしますか？"), Version());
    if (Seams::MessageBox(question, title, wxYES_NO | wxICON_EXCLAMATION, parent) != wxYES) return false;
    wxString saved;
    if (!DownloadLatestExecuteFile(parent, saved)) return false;
    Seams::MessageBox(U("ダウンロードが完了しました。プログラムを終了します。") + InstallHint(saved), title,
                      wxOK | wxICON_INFORMATION, parent);
    return true;
}

bool DownloadLatestExecuteFile(wxWindow* parent)
{
    wxString saved;
    return DownloadLatestExecuteFile(parent, saved);
}

bool DownloadLatestExecuteFile(wxWindow* parent, wxString& savedPath)
{
    static bool downloadRunning = false;
    RunningFlag running(downloadRunning);
    if (!running) {
        TV_TRACE("  a download is running already");
        return false;
    }
    wxString version;
    {
        wxBusyCursor busy;
        version = GetVersionText();
    }
    if (version.empty()) return false;

    Seams::FileDialogRequest request;
    request.parent = parent;
    request.message = U("保存先ファイルを指定");
    request.defaultDir = DownloadFolder();
    request.defaultFile = GetInstallerFileName(version);
    request.wildcard = U("Debian パッケージ(*.deb)|*.deb");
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
        DownloadProgress progress;
        progress.heading = wxString::Format(U("%s をダウンロードしています。\n"), GetInstallerFileName(version));
        if (file.Open()) {
            wxProgressDialog dialog(U("ダウンロード"), progress.heading + ReceivedText(0, 0), 1000, parent,
                                    wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME);
            progress.dialog = &dialog;
            res = Download(url, file, httpCode, haveHandle, progress);
            progress.dialog = nullptr;
        }
        if (!haveHandle) return false;
        // The user asked for it: nothing to explain, and the part file goes.
        if (progress.cancelled) return false;
        if (!CheckCurlResCodeAndShowMessage(res)) return false;
        // An error page saved under the installer's name is no installer.
        if (!CheckHttpCodeAndShowMessage(httpCode)) return false;
        if (!file.Commit()) return CheckCurlResCodeAndShowMessage(CURLE_WRITE_ERROR);
        TV_TRACE("  installer saved");
        savedPath = path;
        return true;
    } catch (...) {
        Seams::MessageBox(wxT("catch(...)"), wxT("Message"), wxOK | wxCENTRE, nullptr);
        return false;
    }
}

}  // namespace Tolvane
