// The package download: where it goes (asked through the dialog side), the
// transfer with its progress, and a chosen file replaced only by a whole package.
#include "exchanges/DownloadDialogs.h"
#include "exchanges/DownloadFetch.h"
#include "exchanges/OneAtATime.h"
#include "exchanges/PackageCheck.h"
#include "exchanges/VersionCheck.h"

#include "base/ServiceConfig.h"
#include "base/Trace.h"
#include "platform/Seams.h"
#include "platform/SystemError.h"
#include "security/PackageSignature.h"
#include "transport/CurlHolder.h"
#include "transport/Messages.h"

#include <wx/defs.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tolvane {

namespace {

wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

DownloadDialogsMaker& Maker()
{
    static DownloadDialogsMaker maker;
    return maker;
}

// The installer is received into a file of its own beside the chosen one and
// takes the chosen name only once it has arrived whole and been checked, so a
// failed, cut-off or forged download neither destroys a file the user chose to
// replace nor leaves anything under the name the user will install.
class PartFile {
public:
    explicit PartFile(const wxString& target) : target_(target.fn_str()) {}
    ~PartFile() { Discard(); }

    /// Removes what was received: before any message about the download is
    /// shown, so no refused package lies on disk while the user reads it, nor
    /// after the client ends there.
    void Discard()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!part_.empty()) ::unlink(part_.c_str());
        part_.clear();
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool Open()
    {
        for (int i = 0; i < 100; ++i) {
            std::string name = target_ + "." + std::to_string(getpid()) + "-" + std::to_string(i) + ".part";
            fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0) {
                if (errno == EEXIST) continue;
                // A folder the user may not write to: said in the client's words.
                error_ = errno;
                TV_TRACE("  cannot create the download file, errno = %d", errno);
                return false;
            }
            part_ = name;
            return true;
        }
        error_ = EEXIST;
        return false;
    }

    /// Write callback of the transfer: a write the disk refuses (full, over a
    /// quota) ends the transfer at once, with the reason kept.
    static size_t Write(char* data, size_t size, size_t count, void* userdata)
    {
        auto* self = static_cast<PartFile*>(userdata);
        const size_t length = size * count;
        if (length > kMaxDownloadBytes - self->written_) {
            self->error_ = EFBIG;
            return 0;
        }
        for (size_t done = 0; done < length;) {
            const ssize_t w = ::write(self->fd_, data + done, length - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                self->error_ = w < 0 ? errno : ENOSPC;
                TV_TRACE("  cannot write the download, errno = %d", self->error_);
                return 0;
            }
            done += static_cast<size_t>(w);
        }
        self->written_ += length;
        return length;
    }

    /// The system's reason the file could not be written or stored, 0 for none.
    int error() const { return error_; }
    const std::string& partPath() const { return part_; }

    /// Writes the rest out and gives the package the chosen name.
    bool Commit()
    {
        const bool synced = ::fsync(fd_) == 0;
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        if (!synced || !closed || std::rename(part_.c_str(), target_.c_str()) != 0) {
            error_ = errno;
            TV_TRACE("  cannot store the download, errno = %d", errno);
            return false;
        }
        part_.clear();
        return true;
    }

private:
    std::string target_;
    std::string part_;
    int fd_ = -1;
    int error_ = 0;
    size_t written_ = 0;
};

// A part file of this client's downloads, as PartFile names it:
// "<package file>.deb.<pid>-<n>.part" of a package of this client.
bool IsPartFileName(const std::string& name, pid_t& pid)
{
    const std::string prefix = std::string(kPackageName) + "_";
    const std::string suffix = ".part";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string stem = name.substr(0, name.size() - suffix.size());
    const size_t dash = stem.rfind('-');
    const size_t dot = dash == std::string::npos ? std::string::npos : stem.rfind('.', dash);
    if (dot == std::string::npos || dot < 4 || stem.compare(dot - 4, 4, ".deb") != 0) return false;
    const std::string pidText = stem.substr(dot + 1, dash - dot - 1);
    const std::string count = stem.substr(dash + 1);
    auto digits = [](const std::string& t) {
        return !t.empty() && t.size() <= 9 && t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(pidText) || !digits(count)) return false;
    pid = static_cast<pid_t>(std::stol(pidText));
    return true;
}

// Removes the part files an earlier run of this client left in `folder` (it
// ended, or was ended, in the middle of a download). A part file of a client
// that still runs is its download in progress and stays.
void RemoveStaleParts(const wxString& folder)
{
    DIR* dir = ::opendir(folder.fn_str());
    if (dir == nullptr) return;
    const std::string base = std::string(folder.fn_str()) + "/";
    while (const dirent* entry = ::readdir(dir)) {
        pid_t pid = 0;
        if (!IsPartFileName(entry->d_name, pid)) continue;
        if (pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM)) continue;
        const std::string path = base + entry->d_name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
        TV_TRACE("  removed a stale part file %s", wxString::FromUTF8(entry->d_name));
        ::unlink(path.c_str());
    }
    ::closedir(dir);
}

// What the progress display of a download shows, and whether the user cancelled.
struct DownloadProgress {
    DownloadDialogs* dialogs = nullptr;
    wxString heading;  ///< the first line of the text: what is downloaded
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
    if (progress == nullptr || progress->dialogs == nullptr) return 0;
    if (progress->cancelled) return 1;
    const auto now = std::chrono::steady_clock::now();
    // The display is redrawn a few times a second, and always when the count moved
    // after a pause; every call lets the cancel button be heard.
    if (dlnow == progress->shown && now - progress->lastUpdate < std::chrono::milliseconds(100)) return 0;
    progress->lastUpdate = now;
    progress->shown = dlnow;
    // The full mark would turn the display into a finished one that waits to be closed.
    const int permille = dltotal > 0 ? static_cast<int>(std::min<curl_off_t>(999, dlnow * 1000 / dltotal)) : -1;
    if (!progress->dialogs->UpdateProgress(permille, progress->heading + ReceivedText(dlnow, dltotal))) {
        TV_TRACE("  the user cancelled the download");
        progress->cancelled = true;
        return 1;
    }
    return 0;
}

// The transfer itself; the caller shows the outcome once the progress display is gone.
// An installer may take minutes on a slow line: instead of the session's limit
// on the whole transfer it gets a limit on stalls, and one on connecting.
CURLcode Download(const wxString& url, PartFile& file, long& httpCode, bool& haveHandle,
                  DownloadProgress& progress)
{
    CurlHolder holder;
    haveHandle = holder.curl != nullptr;
    if (!haveHandle) return CURLE_FAILED_INIT;
    SetSiteTransferOptions(holder.curl, url);
    curl_easy_setopt(holder.curl, CURLOPT_WRITEFUNCTION, PartFile::Write);
    curl_easy_setopt(holder.curl, CURLOPT_WRITEDATA, static_cast<void*>(&file));
    curl_easy_setopt(holder.curl, CURLOPT_XFERINFOFUNCTION, DownloadProgressCallback);
    curl_easy_setopt(holder.curl, CURLOPT_XFERINFODATA, static_cast<void*>(&progress));
    curl_easy_setopt(holder.curl, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(holder.curl, CURLOPT_CONNECTTIMEOUT, kTransferTimeoutSeconds);
    curl_easy_setopt(holder.curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(holder.curl, CURLOPT_LOW_SPEED_TIME, kDownloadStallSeconds);
    CURLcode res = MyCurlEasyPerformForRetry(holder.curl);
    TV_TRACE("res = %d", static_cast<int>(res));
    curl_easy_getinfo(holder.curl, CURLINFO_RESPONSE_CODE, &httpCode);
    TV_TRACE("httpCode = %ld", httpCode);
    return res;
}

// A file name longer than this is refused by the usual Linux file systems; the
// part file beside the chosen one adds its suffix to the name.
constexpr size_t kMaxFileNameBytes = 255;
constexpr size_t kPartSuffixBytes = 32;

bool ShowRefusal(const char* utf8Format, const wxString& detail = wxString())
{
    ShowTolvaneMessage(wxString::Format(U(utf8Format), detail));
    return false;
}

// The chosen file could not be written or stored; `error` the system's reason.
bool ShowWriteRefusal(int error)
{
    return ShowRefusal("保存先に書き込めないため、ダウンロードを中断しました (%s)。以前のファイルはそのまま残っています。",
                       Platform::WriteFailureReason(error));
}

// The sum the site vouches for: its list of sums, signed with the key the
// installation trusts. Shows why when there is none.
bool FetchSignedSum(const wxString& version, const PackageRelease& release, const wxString& fileName,
                    const std::string& key, std::string& sum)
{
    const wxString sumsUrl = GetPackageSumsUrl(version);
    const wxString signatureUrl = sumsUrl + wxT(".sig");
    std::string sums, signature;
    long httpCode = 0;
    bool haveHandle = true;
    CURLcode res = FetchSiteFile(sumsUrl, false, kMaxPackageSumsBytes, sums, httpCode, haveHandle);
    if (!haveHandle) return false;
    if (res != CURLE_OK && res != CURLE_WRITE_ERROR) return ShowDownloadFailure(sumsUrl, res);
    const bool haveSums = res == CURLE_OK && httpCode >= 200 && httpCode <= 299;
    if (haveSums) {
        res = FetchSiteFile(signatureUrl, false, kDetachedSignatureBytes + 1, signature, httpCode, haveHandle);
        if (!haveHandle) return false;
        if (res != CURLE_OK && res != CURLE_WRITE_ERROR) return ShowDownloadFailure(signatureUrl, res);
    }
    if (!haveSums || res != CURLE_OK || httpCode < 200 || httpCode > 299) {
        TV_TRACE("  no signed list of sums");
        return ShowRefusal("ダウンロードサイトが署名付きのパッケージ一覧 (SHA256SUMS と SHA256SUMS.sig) を"
                           "公開していないため、パッケージを確かめられません。ダウンロードを中断しました。");
    }
    if (!VerifyDetachedSignature(key, sums, signature)) {
        TV_TRACE("  the list of sums is not signed with the configured key");
        return ShowRefusal("パッケージ一覧の署名が、設定された公開鍵 (TolvaneService.ini の DownloadSiteKey) と"
                           "一致しません。改ざんされたおそれがあるため、ダウンロードを中断しました。");
    }
    // The signature binds the version too: a list of another version, however
    // validly signed, does not vouch for the package offered now.
    std::string listed;
    if (!FindListedVersion(sums, listed) || wxString::FromUTF8(listed.c_str()) != version) {
        TV_TRACE("  the signed list names version %s", wxString::FromUTF8(listed.c_str()));
        return ShowRefusal("署名付きのパッケージ一覧が、提供されたバージョン (%s) の一覧ではないため、"
                           "ダウンロードを中断しました。",
                           version);
    }
    const std::string name(fileName.utf8_str());
    int lines = 0;
    if (!FindPackageSum(sums, name, sum, &lines)) {
        TV_TRACE("  the signed list names the package %d times", lines);
        if (lines > 1)
            return ShowRefusal("署名付きのパッケージ一覧に %s が複数あり、どれが正しいか分からないため、"
                               "ダウンロードを中断しました。",
                               fileName);
        // The site builds this version for other releases, or for none at all.
        ShowTolvaneMessage(wxString::Format(U("ダウンロードサイトには、お使いの %s 向けのパッケージがありません。"
                                              "署名付きのパッケージ一覧に %s がないため、ダウンロードを中断しました。"),
                                            release.name, fileName));
        return false;
    }
    TV_TRACE("sum = %s", sum.c_str());
    return true;
}

// The received package against the signed sum and against what was asked
// for: this package, the offered version built for this release, this
// machine's architecture. Empty when it is the one, else why not (shown once
// the part file is gone).
wxString CheckReceivedPackage(const std::string& partPath, const wxString& packageVersion, const wxString& fileName,
                              const std::string& sum)
{
    const std::string received = Sha256FileHex(partPath);
    TV_TRACE("received sum = %s", received.c_str());
    if (received != sum) {
        return wxString::Format(U("ダウンロードした %s が署名付きのパッケージ一覧と一致しません。改ざんされたか、"
                                  "途中で切れたおそれがあるため、保存しませんでした。"),
                                fileName);
    }
    PackageControl control;
    if (!ReadPackageControl(partPath, control)) {
        return wxString::Format(U("ダウンロードした %s の制御情報を読み取れないため、保存しませんでした。"), fileName);
    }
    TV_TRACE("package = %s, version = %s, architecture = %s", control.package.c_str(), control.version.c_str(),
             control.architecture.c_str());
    if (control.package != kPackageName || control.version != std::string(packageVersion.utf8_str()) ||
        control.architecture != kPackageArchitecture) {
        const wxString found = wxString::FromUTF8((control.package + " " + control.version + " (" +
                                                   control.architecture + ")").c_str());
        const wxString wanted =
            wxString::Format(wxT("%s %s (%s)"), kPackageName, packageVersion, kPackageArchitecture);
        return wxString::Format(U("ダウンロードしたパッケージは %s で、求めた %s ではないため、保存しませんでした。"),
                                found, wanted);
    }
    return wxString();
}

bool downloadRunning = false;

}  // namespace

void SetDownloadDialogs(DownloadDialogsMaker maker) { Maker() = std::move(maker); }

bool CheckPackageKeyAndShowMessage()
{
    const wxString key = GetDownloadSiteKey();
    if (IsPackageSigningKey(std::string(key.utf8_str()))) return true;
    TV_TRACE("  no usable download site key");
    return ShowRefusal(
        "ダウンロードサイトの公開鍵が設定されていないか正しくなく、ダウンロードしたパッケージを確かめられない"
        "ため、最新版をダウンロードできません。\n"
        "TolvaneService.ini の DownloadSiteKey に、ダウンロードサイトの公開鍵を設定してください。");
}

bool DownloadLatestExecuteFile(wxWindow* parent)
{
    wxString saved;
    return DownloadLatestExecuteFile(parent, saved);
}

bool DownloadLatestExecuteFile(wxWindow* parent, wxString& savedPath)
{
    OneAtATime running(downloadRunning);
    if (!running) {
        TV_TRACE("  a download is running already");
        return false;
    }
    if (!Maker()) {
        TV_TRACE("  no dialogs to ask where the package goes");
        return false;
    }
    // Nothing is offered that could not be checked, nor fetched that could not
    // be installed here.
    if (!CheckPackageKeyAndShowMessage()) return false;
    PackageRelease release;
    if (!ChoosePackageReleaseAndShowMessage(release)) return false;
    const std::string key(GetDownloadSiteKey().utf8_str());
    std::unique_ptr<DownloadDialogs> dialogs = Maker()(parent);
    wxString version;
    bool answered = false;
    {
        wxBusyCursor busy;
        version = GetVersionText(answered);
    }
    if (version.empty()) {
        // A failed fetch has been shown; a text without a number is told here,
        // or the update would end without a word.
        if (!answered) return false;
        TV_TRACE("  the version text holds no version number");
        return ShowRefusal("ダウンロードサイトが公開しているバージョン番号を読み取れないため、"
                           "最新版をダウンロードできません。");
    }
    if (!IsNewerThanThisClient(version)) {
        TV_TRACE("  version %s is not newer than this client", version);
        ShowTolvaneMessage(wxString::Format(U("ダウンロードサイトで公開されているバージョン (%s) は、"
                                              "お使いのバージョン (%s) より新しくないため、ダウンロードしません。"),
                                            version, U(TVSA_SOFTWARE_VERSION)));
        return false;
    }
    const wxString fileName = GetInstallerFileName(version, release);
    if (std::strlen(fileName.utf8_str()) + kPartSuffixBytes > kMaxFileNameBytes) {
        TV_TRACE("  the version is too long for a file name");
        return ShowRefusal("最新版のバージョン番号が長すぎてファイル名にできないため、ダウンロードできません。\n%s",
                           version.Left(40) + wxString::FromUTF8("…"));
    }

    try {
        // The signed list comes first: a site that cannot vouch for a package
        // for this release costs the user no question, no transfer and no file.
        std::string sum;
        {
            wxBusyCursor busy;
            if (!FetchSignedSum(version, release, fileName, key, sum)) return false;
        }
        wxString path;
        if (!dialogs->ChooseSavePath(fileName, path)) {
            TV_TRACE("  no file chosen");
            return false;
        }
        wxFileName absolute(path);
        absolute.MakeAbsolute();
        path = absolute.GetFullPath();
        TV_TRACE("path = %s", path);
        RemoveStaleParts(absolute.GetPath());

        const wxString url = GetInstallerUrl(version, release);
        TV_TRACE("url = %s", url);
        PartFile file(path);
        CURLcode res = CURLE_WRITE_ERROR;
        long httpCode = 0;
        bool haveHandle = true;
        DownloadProgress progress;
        progress.heading = wxString::Format(U("%s をダウンロードしています。\n"), fileName);
        if (file.Open()) {
            dialogs->OpenProgress(progress.heading + ReceivedText(0, 0));
            progress.dialogs = dialogs.get();
            res = Download(url, file, httpCode, haveHandle, progress);
            progress.dialogs = nullptr;
            dialogs->CloseProgress();
        }
        // Whatever went wrong, what was received is gone before the user is told.
        wxString refusal;
        bool received = haveHandle && !progress.cancelled && file.error() == 0 && res == CURLE_OK &&
                        httpCode >= 200 && httpCode <= 299;
        if (received) {
            refusal = CheckReceivedPackage(file.partPath(), version + release.suffix, fileName, sum);
            received = refusal.empty();
        }
        if (!received) file.Discard();
        if (!haveHandle) return false;
        // The user asked for it: nothing to explain.
        if (progress.cancelled) return false;
        if (file.error() != 0) return ShowWriteRefusal(file.error());
        if (res != CURLE_OK) return ShowDownloadFailure(url, res);
        // An error page saved under the installer's name is no installer.
        if (!CheckHttpCodeAndShowMessage(httpCode)) return false;
        if (!refusal.empty()) {
            ShowTolvaneMessage(refusal);
            return false;
        }
        if (!file.Commit()) {
            file.Discard();
            return ShowWriteRefusal(file.error());
        }
        TV_TRACE("  installer checked and saved");
        savedPath = path;
        return true;
    } catch (...) {
        Seams::MessageBox(wxT("catch(...)"), wxT("Message"), wxOK | wxCENTRE, nullptr);
        return false;
    }
}

}  // namespace Tolvane
