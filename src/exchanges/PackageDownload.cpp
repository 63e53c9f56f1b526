// The package download: where it goes (asked through the dialog side), the
// transfer with its progress, and a chosen file replaced only by a whole package.
#include "exchanges/DownloadDialogs.h"
#include "exchanges/OneAtATime.h"
#include "exchanges/VersionCheck.h"

#include "base/Trace.h"
#include "platform/Seams.h"
#include "transport/CurlHolder.h"
#include "transport/Messages.h"

#include <wx/defs.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include <fcntl.h>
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

bool downloadRunning = false;

}  // namespace

void SetDownloadDialogs(DownloadDialogsMaker maker) { Maker() = std::move(maker); }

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
    std::unique_ptr<DownloadDialogs> dialogs = Maker()(parent);
    wxString version;
    {
        wxBusyCursor busy;
        version = GetVersionText();
    }
    if (version.empty()) return false;

    wxString path;
    if (!dialogs->ChooseSavePath(GetInstallerFileName(version), path)) {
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
            dialogs->OpenProgress(progress.heading + ReceivedText(0, 0));
            progress.dialogs = dialogs.get();
            res = Download(url, file, httpCode, haveHandle, progress);
            progress.dialogs = nullptr;
            dialogs->CloseProgress();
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
