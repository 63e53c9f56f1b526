// The whole single sign-on as a user goes through it: the real client under
// the display, an address typed into the main window, the login dialog,
// user ID and password typed, Enter; the browser (a recording program) is
// started at the service's hand-back address and the client ends with 0.
#include "../../integration/logon/LogonFixture.h"
#include "base/Settings.h"
#include "support/ClientDriver.h"
#include "support/HttpFixtures.h"
#include "support/JourneyTrace.h"
#include "support/ServiceProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>


using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

std::string Maps(pid_t pid) { return ReadFile("/proc/" + std::to_string(pid) + "/maps"); }

}  // namespace

TEST(LoginEndToEnd, TypedAddressToBrowserAtTheHandBack)
{
    ScopedNoEnvironmentProxy noProxy;
    ScopedTrustTestCa trust;
    ServiceProcess::Options options;
    options.demo = true;
    options.tlsCert = GetTestPki().serverCert;
    options.tlsKey = GetTestPki().serverKey;
    ServiceProcess service(options);
    {
        // The client reads this PC through its own wmic, whatever is on PATH:
        // register what that stand-in gives.
        const char* bin = std::getenv("TOLVANE_BIN_DIR");
        ScopedHelperFolder helpers(bin ? bin : "build/bin");
        SeamRecorder quiet;  // the test's own reading of the PC does not wait
        const std::string version = Utf8(FetchLogonPage(service.baseUrl()).version);
        WinIdRecord kv;
        ASSERT_TRUE(GetWinId(wxString::FromUTF8(version), kv));
        service.admin({"register-terminal", "taro", version, Utf8(kv.pcid1), Utf8(kv.pcid2)});
    }

    struct Case {
        const char* site;
        bool tls;
        bool ticked;             // the box, as remembered from the last time
        const char* rememberedId;  // filled in; the focus then starts in the password field
    } cases[] = {
        {"/site/gateway", true, true, ""},
        {"/site/manager", false, true, "taro"},
        {"/site/saml", false, true, ""},
        {"/site/gateway", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.site) + (c.tls ? " https" : " http") + (c.ticked ? " ticked " : " ") +
                     c.rememberedId);
        ScopedAppData appData;
        TempDir browserDir;
        const std::string record = browserDir.file("opened");
        const std::string browser = browserDir.file("browser");
        WriteFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".tmp' && mv '" + record + ".tmp' '" +
                               record + "'\n");
        chmod(browser.c_str(), 0755);
        TvProgSettings settings;
        settings.defaultBrowserPath = wxString::FromUTF8(browser);
        settings.saveUserInfo = c.ticked;
        settings.defaultUserId = wxString::FromUTF8(c.rememberedId);
        ASSERT_TRUE(WriteTvProgSettings(settings));

        const std::string base = c.tls ? service.tlsBaseUrl() : service.baseUrl();
        JourneyTrace trace;
        ClientProcess client;
        const std::string main = client.NewWindow({});
        ASSERT_FALSE(main.empty()) << "the main window did not appear";
        // The ciphers (and Crypto++ with them) wait for the logon that needs them.
        EXPECT_FALSE(Maps(client.pid()).find("libcrypto++") != std::string::npos) << "loaded at start";
        EXPECT_FALSE(Maps(client.pid()).find("tolvane-ciphers") != std::string::npos) << "loaded at start";
        Xdo({"windowfocus", "--sync", main});
        Xdo({"key", "--clearmodifiers", "ctrl+a"});
        Xdo({"type", "--delay", "5", base + c.site});
        const std::vector<std::string> before = client.Windows();
        Xdo({"key", "Return"});

        const std::string dialog = client.NewWindow(before);
        ASSERT_FALSE(dialog.empty()) << "the login dialog did not appear";
        ASSERT_NE(dialog, main);
        EXPECT_EQ(RunTool({"xdotool", "getwindowname", dialog}), "\n") << "a message box instead of the login dialog";
        Xdo({"windowfocus", "--sync", dialog});
        if (!*c.rememberedId) {
            Xdo({"type", "--delay", "5", "taro"});
            Xdo({"key", "Return"});  // on to the password
        }
        Xdo({"type", "--delay", "5", "taro-pass1"});
        Xdo({"key", "Return"});

        EXPECT_EQ(client.Wait(), 0);
        const std::string opened = WaitForFile(record);
        const std::regex handBack(std::regex_replace(base, std::regex(R"([.:/])"), R"(\$&)") +
                                  R"(/tolvane/svh\?reqkey=[^&\s]+&toid=w\.WRtnResult&cl=sa\n)");
        EXPECT_TRUE(std::regex_match(opened, handBack)) << opened;
        std::smatch reqkey;
        std::regex_search(opened, reqkey, std::regex("reqkey=([^&\\s]+)"));
        trace.ExpectNoSecret("Tolvane::ExecLogon", {{"user ID", "taro"},
                                                    {"password", "taro-pass1"},
                                                    {"request key", reqkey.str(1)}});

        TvProgSettings after;
        ASSERT_TRUE(ReadTvProgSettings(after));
        EXPECT_EQ(after.saveUserInfo, c.ticked);
        EXPECT_EQ(after.defaultUserId, c.ticked ? wxString(wxT("taro")) : wxString());
    }
}

TEST(LoginEndToEnd, AddressOnTheCommandLineGoesStraightToTheLoginDialog)
{
    ScopedNoEnvironmentProxy noProxy;
    ServiceProcess::Options options;
    options.demo = true;
    ServiceProcess service(options);
    ScopedAppData appData;

    ClientProcess client({service.baseUrl() + "/site/gateway"});
    // No key pressed: the address was sent as if typed and sent. The main
    // window and the login dialog (no title) show, in whichever order the
    // window manager-less display lists them.
    const std::string first = client.NewWindow({});
    ASSERT_FALSE(first.empty()) << "no window appeared";
    const std::string second = client.NewWindow({first});
    ASSERT_FALSE(second.empty()) << "the login dialog did not appear beside the main window";
    std::vector<std::string> titles{RunTool({"xdotool", "getwindowname", first}),
                                    RunTool({"xdotool", "getwindowname", second})};
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"\n", "Tolvane Windows Client\n"}));

    TvProgSettings after;
    ASSERT_TRUE(ReadTvProgSettings(after));
    ASSERT_FALSE(after.histories.empty());
    EXPECT_EQ(after.histories.front(), wxString::FromUTF8(service.baseUrl() + "/site/gateway"));
}
