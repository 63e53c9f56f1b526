// The update as a user meets it: the real client, started at a site of a
// service that no longer accepts this version, asks whether to download the
// current package, asks where to save it (the real save dialog, proposing the
// user's download folder), receives it from the real service's download site,
// checks it against the list of sums the site signed and the key in
// TolvaneService.ini, and ends with the notice that says how to install it.
#include "../../integration/version/VersionSiteFixture.h"

#include "exchanges/VersionCheck.h"
#include "support/ClientDriver.h"
#include "support/ServiceProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

/// Waits for a window of the client titled `title` that is not among `seen`
/// (passing others, such as the progress dialog, on the way); empty when none comes.
std::string NextWindow(ClientProcess& client, std::vector<std::string>& seen, const std::string& title)
{
    for (int i = 0; i < 5; ++i) {
        const std::string window = client.NewWindow(seen);
        if (window.empty()) return window;
        seen.push_back(window);
        if (Trimmed(RunTool({"xdotool", "getwindowname", window})) == title) return window;
    }
    return std::string();
}

/// Waits for the gate's question (the client started at a site of a service
/// that does not accept this version) and answers Yes, its default button.
/// False when no question comes.
bool AnswerTheGateYes(ClientProcess& client, std::vector<std::string>& seen)
{
    const std::string question = NextWindow(client, seen, "警告");
    if (question.empty()) return false;
    Xdo({"windowfocus", "--sync", question});
    Xdo({"key", "Return"});
    return true;
}

/// The Debian release of this machine ("12"), as its os-release file says
/// when the shell reads it; the real client reads the same file.
std::string ThisDebianRelease()
{
    return Trimmed(RunTool({"sh", "-c", ". /etc/os-release && printf '%s' \"$VERSION_ID\""}));
}

/// The release the site's packages for this machine are built for: "+deb12u1".
std::string ThisPackageRelease() { return "+deb" + ThisDebianRelease() + "u1"; }

/// A user's desktop of the test's own: settings, a trace folder and a
/// download folder the save dialog proposes.
struct Desktop {
    Desktop() { WriteFile(config.file("user-dirs.dirs"), "XDG_DOWNLOAD_DIR=\"" + downloads.path() + "\"\n"); }

    ScopedNoEnvironmentProxy noProxy;
    ScopedAppData appData;
    TempDir runtime, config, downloads;
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.path().c_str()};
    ScopedEnv configHome{"XDG_CONFIG_HOME", config.path().c_str()};
};

}  // namespace

TEST(DownloadEndToEnd, TheGateOffersTheSignedPackageAndTheClientKeepsIt)
{
    Desktop desktop;
    const TempDir& downloads = desktop.downloads;
    ServiceProcess service(ServiceProcess::Options{});
    service.admin({"set-exe-ver", "2.0.0"});
    service.admin({"set-version-text", "1.5.0"});
    // As the demo does: the site's address and the key the service published.
    UseDownloadSite(service.baseUrl() + "/", Trimmed(service.admin({"download-key"})));
    TraceViewerProcess trace;

    ClientProcess client({service.baseUrl() + "/site/gateway"});
    std::vector<std::string> seen;
    ASSERT_TRUE(AnswerTheGateYes(client, seen)) << "the gate did not ask";

    const std::string save = NextWindow(client, seen, "保存先ファイルを指定");
    ASSERT_FALSE(save.empty()) << "no save dialog";
    Xdo({"windowfocus", "--sync", save});
    Xdo({"key", "Return"});  // the proposed name, in the download folder

    const std::string notice = NextWindow(client, seen, "情報");
    ASSERT_FALSE(notice.empty()) << "no closing notice";
    EXPECT_TRUE(trace.WaitFor("installer checked and saved")) << trace.Output();
    Xdo({"windowfocus", "--sync", notice});
    Xdo({"key", "Return"});
    EXPECT_EQ(client.Wait(), 255);  // a "D:" notice ends the client with -1

    // The package for the release this machine runs, of the two the service publishes.
    const std::string name = InstallerName("1.5.0", ThisPackageRelease());
    const std::string saved = ReadFile(downloads.file(name));
    ASSERT_FALSE(saved.empty()) << "nothing saved as " << name;
    // The very package whose sum the service signed.
    int status = -1;
    const std::string fields = RunTool({"dpkg-deb", "--field", downloads.file(name), "Version", "Architecture"}, &status);
    EXPECT_EQ(fields, "Version: 1.5.0" + ThisPackageRelease() + "\nArchitecture: " + kPackageArchitecture + "\n");
    const std::string output = trace.Output();
    EXPECT_NE(output.find("received sum = " + Sha256Hex(saved)), std::string::npos) << output;
}

// What an attacker who controls the download site's answers tries, through the
// real client and the real service: an older release, validly signed as every
// release stays, published as the latest; and a key in TolvaneService.ini that
// is a point of small order, with a list "signed" by nobody (a constant
// signature every message verifies under such a key). And a site that builds
// the new version for another Debian release only. The gate still asks; the
// client then says why nothing comes, keeps nothing and goes on.
TEST(DownloadEndToEnd, NeitherAnOlderReleaseNorASmallOrderKeyGetsAPackageKept)
{
    struct Case {
        const char* name;
        const char* published;
        std::string key;  // empty: the service's own
        const char* forgedSignature;
        std::string told;
        std::string releases;  // empty: the service's own
    };
    const char* const identityKey = "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    const char* const constantSignature =
        "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==";
    const Case cases[] = {
        {"an older release", "1.4.1", "", nullptr,
         "msg = ダウンロードサイトで公開されているバージョン (1.4.1) は、お使いのバージョン (1.4.2) より新しくない", ""},
        {"the identity as the key", "1.5.0", identityKey, constantSignature,
         "msg = ダウンロードサイトの公開鍵が設定されていないか正しくなく、ダウンロードしたパッケージを確かめられないため、最新版をダウンロードできません。", ""},
        {"another release's package only", "1.5.0", "", nullptr,
         "msg = ダウンロードサイトには、お使いの Debian " + ThisDebianRelease() + " 向けのパッケージがありません。",
         ThisDebianRelease() == "12" ? "deb13u1" : "deb12u1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        ServiceProcess service(ServiceProcess::Options{});
        service.admin({"set-exe-ver", "2.0.0"});
        service.admin({"set-version-text", c.published});
        if (c.forgedSignature) service.admin({"fault-forge", "sums-signature", c.forgedSignature});
        if (!c.releases.empty()) service.admin({"set-download-releases", c.releases});
        UseDownloadSite(service.baseUrl() + "/", c.key.empty() ? Trimmed(service.admin({"download-key"})) : c.key);
        TraceViewerProcess trace;

        ClientProcess client({service.baseUrl() + "/site/gateway"});
        std::vector<std::string> seen;
        ASSERT_TRUE(AnswerTheGateYes(client, seen)) << "the gate did not ask";

        // Why nothing comes, then that the download did not happen: no save dialog between.
        for (const std::string& told : {c.told, std::string("msg = M:最新版プログラムのダウンロードを中断しました。")}) {
            const std::string box = client.NewWindow(seen);
            ASSERT_FALSE(box.empty()) << "no box for " << told;
            seen.push_back(box);
            EXPECT_EQ(Trimmed(RunTool({"xdotool", "getwindowname", box})), "メッセージ");
            EXPECT_TRUE(trace.WaitFor(told)) << trace.Output();
            Xdo({"windowfocus", "--sync", box});
            Xdo({"key", "Return"});
        }
        EXPECT_TRUE(client.Running());
        EXPECT_EQ(trace.Output().find("installer checked and saved"), std::string::npos);
        EXPECT_EQ(RunTool({"ls", "-A", desktop.downloads.path()}), "");
    }
}
