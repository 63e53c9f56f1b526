// The package download against sites that are slow, stall, or never finish,
// with the progress dialog the user watches and cancels.
#include "../../integration/version/VersionSiteFixture.h"

#include "exchanges/VersionCheck.h"
#include "support/ServiceProcess.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/defs.h>
#include <wx/progdlg.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

wxString U(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

/// A download site whose package arrives as the case says: `chunks` pieces of
/// `chunkBytes` with `pauseMs` before each (chunks < 0: for ever), then, when
/// `stallAfter` is set, nothing more while the connection stays open. The
/// pieces are the signed package as far as it goes, then filler.
class TrickleSite {
public:
    TrickleSite(int chunks, size_t chunkBytes, int pauseMs, bool stallAfter = false)
    {
        server_.routes().Get("/download/client/windows//version.txt",
                             [this](const httplib::Request& req, httplib::Response& res) { Version(req, res); });
        server_.routes().Post("/download/client/windows//version.txt",
                              [this](const httplib::Request& req, httplib::Response& res) { Version(req, res); });
        ServeSignedSums(server_.routes());
        const std::string package = FakeInstaller("1.5.0");
        server_.routes().Get(InstallerRoute("1.5.0"), [=](const httplib::Request&, httplib::Response& res) {
            ++packageRequests_;
            auto sentChunks = std::make_shared<int>(0);
            res.set_chunked_content_provider(
                "application/vnd.debian.binary-package", [=](size_t, httplib::DataSink& sink) {
                    const size_t offset = static_cast<size_t>(*sentChunks) * chunkBytes;
                    if ((chunks >= 0 && *sentChunks >= chunks) || (chunks >= 0 && offset >= package.size())) {
                        if (!stallAfter) {
                            sink.done();
                            return true;
                        }
                        // Stalled: the connection stays, no byte comes, until the client leaves.
                        for (int i = 0; i < 600 && !stopping_ && sink.is_writable(); ++i)
                            std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        return false;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                    const std::string piece = offset < package.size()
                                                  ? package.substr(offset, chunkBytes)
                                                  : std::string(chunkBytes, static_cast<char>('a' + *sentChunks % 26));
                    ++*sentChunks;
                    const bool written = !stopping_ && sink.write(piece.data(), piece.size());
                    if (written) ++chunksSent_;
                    return written;
                });
        });
        server_.Start();
    }
    ~TrickleSite() { stopping_ = true; }

    std::string Base() const { return server_.Url("/"); }
    int VersionRequests() const { return versionRequests_; }
    int PackageRequests() const { return packageRequests_; }
    /// Pieces of the package the client took before it left.
    int ChunksSent() const { return chunksSent_; }
    /// Whether the client showed its busy cursor while it asked for the version.
    bool BusyDuringVersionFetch() const { return busySeen_; }

private:
    void Version(const httplib::Request&, httplib::Response& res)
    {
        ++versionRequests_;
        // The client's thread sits in the transfer: its cursor state is settled.
        if (wxIsBusy()) busySeen_ = true;
        res.set_content("1.5.0\n", "text/plain");
    }

    std::atomic<bool> stopping_{false};
    std::atomic<int> versionRequests_{0};
    std::atomic<int> packageRequests_{0};
    std::atomic<int> chunksSent_{0};
    std::atomic<bool> busySeen_{false};
    HttpTestServer server_;
};

wxProgressDialog* FindProgressDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxProgressDialog*>(w); d != nullptr && d->IsShown()) return d;
    return nullptr;
}

/// Presses the dialog's cancel button as the user would.
void PressCancel(wxProgressDialog* dialog)
{
    auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_CANCEL));
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

/// Watches for the progress dialog while the download runs (the dialog lets
/// timer events through) and acts once it shows bytes received.
class DialogWatcher : public wxTimer {
public:
    /// `afterBytes`: wait until some bytes have been received, not only for the dialog.
    DialogWatcher(std::function<void(wxProgressDialog*)> act, bool afterBytes)
        : act_(std::move(act)), afterBytes_(afterBytes)
    {
        Start(100);
    }
    void Notify() override
    {
        wxProgressDialog* dialog = FindProgressDialog();
        if (dialog == nullptr || done_) return;
        const wxString message = dialog->GetMessage();
        if (!message.Contains(U("バイト受信しました"))) return;
        if (afterBytes_ && message.Contains(U("\n0 バイト受信しました"))) return;
        seenMessage = message;
        done_ = true;
        Stop();
        act_(dialog);
    }
    wxString seenMessage;

private:
    std::function<void(wxProgressDialog*)> act_;
    bool afterBytes_;
    bool done_ = false;
};

class DownloadProgress : public VersionTestBase {
protected:
    /// Names of the files in the save folder apart from `name`.
    std::vector<std::string> OtherFiles(const std::string& name) const
    {
        std::vector<std::string> others;
        for (const std::string& f : SavedFiles())
            if (f != name) others.push_back(f);
        return others;
    }
};

}  // namespace

TEST_F(DownloadProgress, ASlowButSteadyDownloadIsNotCutOffAtTenSeconds)
{
    // About twelve seconds in all, never more than half a second without bytes.
    TrickleSite site(24, 16 * 1024, 500);
    UseDownloadSite(site.Base());
    const std::string target = SavePath("slow.deb");
    rec.fileDialogAnswer = U(target);
    const auto start = std::chrono::steady_clock::now();

    EXPECT_TRUE(DownloadLatestExecuteFile(nullptr));

    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(rec.messages.empty()) << rec.messages[0].text;
    // The whole package in 24 pieces: more than 20 of them, so over ten seconds.
    EXPECT_GT(FakeInstaller("1.5.0").size(), 20u * 16u * 1024u);
    EXPECT_TRUE(ReadFile(target) == FakeInstaller("1.5.0"));
}

TEST_F(DownloadProgress, AStalledDownloadEndsAndKeepsTheOldFile)
{
    TrickleSite site(2, 4096, 50, true);
    UseDownloadSite(site.Base());
    const std::string name = "stalled.deb";
    WriteFile(SavePath(name), "the user's old file");
    rec.fileDialogAnswer = U(SavePath(name));

    EXPECT_FALSE(DownloadLatestExecuteFile(nullptr));

    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_TRUE(rec.messages[0].text.StartsWith(U("CURLエラーコード 28\n"))) << rec.messages[0].text;
    EXPECT_EQ(ReadFile(SavePath(name)), "the user's old file");
    EXPECT_TRUE(OtherFiles(name).empty());
}

TEST_F(DownloadProgress, CancelKeepsTheOldFileAndLeavesNothingBehind)
{
    TrickleSite site(-1, 1024, 100);
    UseDownloadSite(site.Base());
    const std::string name = "cancelled.deb";
    WriteFile(SavePath(name), "the user's old file");
    rec.messageAnswer = wxYES;
    rec.fileDialogAnswer = U(SavePath(name));

    bool secondCheck = true, secondDownload = true;
    int versionRequestsBefore = -1, versionRequestsAfter = -1;
    DialogWatcher watcher([&](wxProgressDialog* dialog) {
        // While the dialog is up, the menu cannot start a second check or download.
        versionRequestsBefore = site.VersionRequests();
        secondCheck = CheckVersionFromMenu(nullptr);
        secondDownload = DownloadLatestExecuteFile(nullptr);
        versionRequestsAfter = site.VersionRequests();
        PressCancel(dialog);
    }, true);

    EXPECT_FALSE(CheckVersionFromMenu(nullptr));

    EXPECT_TRUE(watcher.seenMessage.Contains(U(InstallerName("1.5.0")))) << watcher.seenMessage;
    EXPECT_TRUE(watcher.seenMessage.Contains(U(" バイト受信しました。"))) << watcher.seenMessage;
    EXPECT_FALSE(watcher.seenMessage.Contains(U("\n0 バイト"))) << watcher.seenMessage;
    EXPECT_FALSE(secondCheck);
    EXPECT_FALSE(secondDownload);
    EXPECT_EQ(versionRequestsBefore, versionRequestsAfter);
    EXPECT_TRUE(site.BusyDuringVersionFetch());
    EXPECT_FALSE(wxIsBusy());
    // Only the question was shown: a cancel needs no explanation.
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(ReadFile(SavePath(name)), "the user's old file");
    EXPECT_TRUE(OtherFiles(name).empty());
    EXPECT_EQ(FindProgressDialog(), nullptr);
    EXPECT_EQ(site.PackageRequests(), 1);
}

TEST_F(DownloadProgress, CancelWhileTheServiceHoldsTheAnswer)
{
    ServiceProcess service(ServiceProcess::Options{});
    std::string key = service.admin({"download-key"});
    key.pop_back();
    UseDownloadSite(service.baseUrl() + "/", key);
    service.admin({"set-version-text", "1.5.0"});
    // The package is held, not the signed list of sums that comes before it.
    service.admin({"fault-delay", "8000", "/download/client/linux/1.5.0/tolvane-standalone-client_"});
    const std::string name = "service.deb";
    WriteFile(SavePath(name), "the user's old file");
    rec.fileDialogAnswer = U(SavePath(name));
    DialogWatcher watcher([](wxProgressDialog* dialog) { PressCancel(dialog); }, false);
    const auto start = std::chrono::steady_clock::now();

    EXPECT_FALSE(DownloadLatestExecuteFile(nullptr));

    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(7));
    EXPECT_TRUE(watcher.seenMessage.Contains(U("0 バイト受信しました。"))) << watcher.seenMessage;
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(ReadFile(SavePath(name)), "the user's old file");
    EXPECT_TRUE(OtherFiles(name).empty());
    service.admin({"fault-clear"});
}

TEST_F(DownloadProgress, AFullDiskEndsTheDownloadAtOnce)
{
    TrickleSite site(20, 16 * 1024, 100);
    UseDownloadSite(site.Base());
    const std::string name = "full.deb";
    WriteFile(SavePath(name), "the user's old file");
    rec.fileDialogAnswer = U(SavePath(name));
    {
        // The disk takes no more than 40 KB of this process's files: the write
        // fails as on a full disk (EFBIG here, ENOSPC there) while the site
        // still has most of the package to send.
        struct rlimit old;
        getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit low = old;
        low.rlim_cur = 40 * 1024;
        auto oldSignal = signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &low);
        const bool ok = DownloadLatestExecuteFile(nullptr);
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldSignal);
        EXPECT_FALSE(ok);
    }
    EXPECT_LT(site.ChunksSent(), 12);
    ASSERT_EQ(rec.messages.size(), 1u);
    // The reason in the interface's language, not the C library's.
    EXPECT_EQ(rec.messages[0].text, U("保存先に書き込めないため、ダウンロードを中断しました (ファイルが大きすぎます)。"
                                      "以前のファイルはそのまま残っています。"));
    EXPECT_EQ(ReadFile(SavePath(name)), "the user's old file");
    EXPECT_TRUE(OtherFiles(name).empty());
}
