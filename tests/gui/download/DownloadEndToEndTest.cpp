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

}  // namespace

TEST(DownloadEndToEnd, TheGateOffersTheSignedPackageAndTheClientKeepsIt)
{
    ScopedNoEnvironmentProxy noProxy;
    ScopedAppData appData;
    TempDir runtime, config, downloads;
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path().c_str());
    WriteFile(config.file("user-dirs.dirs"), "XDG_DOWNLOAD_DIR=\"" + downloads.path() + "\"\n");
    ScopedEnv configHome("XDG_CONFIG_HOME", config.path().c_str());
    ServiceProcess service(ServiceProcess::Options{});
    service.admin({"set-exe-ver", "2.0.0"});
    service.admin({"set-version-text", "1.5.0"});
    // As the demo does: the site's address and the key the service published.
    UseDownloadSite(service.baseUrl() + "/", Trimmed(service.admin({"download-key"})));
    TraceViewerProcess trace;

    ClientProcess client({service.baseUrl() + "/site/gateway"});
    std::vector<std::string> seen;
    const std::string question = NextWindow(client, seen, "警告");
    ASSERT_FALSE(question.empty()) << "the gate did not ask";
    Xdo({"windowfocus", "--sync", question});
    Xdo({"key", "Return"});  // Yes, the default button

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

    const std::string name = InstallerName("1.5.0");
    const std::string saved = ReadFile(downloads.file(name));
    ASSERT_FALSE(saved.empty()) << "nothing saved as " << name;
    // The very package whose sum the service signed.
    int status = -1;
    const std::string fields = RunTool({"dpkg-deb", "--field", downloads.file(name), "Version", "Architecture"}, &status);
    EXPECT_EQ(fields, std::string("Version: 1.5.0\nArchitecture: ") + kPackageArchitecture + "\n");
    const std::string output = trace.Output();
    EXPECT_NE(output.find("received sum = " + Sha256Hex(saved)), std::string::npos) << output;
}
