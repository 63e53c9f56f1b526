// First use of a PC as a user goes through it, with the real client under the
// display, the real service and a recording browser: a gateway site, the
// login dialog's initial-setting link, the number typed into the three boxes,
// user ID and password, "登録", "利用開始"; the next start logs on directly;
// and the service's terminal registration page reached through an address.
#include "../../integration/logon/LogonFixture.h"
#include "base/Settings.h"
#include "support/ClientDriver.h"
#include "support/HelperFolder.h"
#include "support/HttpFixtures.h"
#include "support/JourneyTrace.h"
#include "support/ServiceProcess.h"
#include "terminal/TerminalId.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

std::string Escaped(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"([.:/?])"), R"(\$&)");
}

class RegistrationEndToEnd : public ::testing::Test {
protected:
    RegistrationEndToEnd()
    {
        ServiceProcess::Options o;
        o.demo = true;
        service = std::make_unique<ServiceProcess>(o);
        record = browserDir.file("opened");
        TvProgSettings settings;
        settings.defaultBrowserPath = wxString::FromUTF8(WriteRecordingBrowser(browserDir.path(), record));
        EXPECT_TRUE(WriteTvProgSettings(settings));
    }
    // Starts the client, types the address into the main window and presses
    // Enter; returns the window the client opens for it.
    std::string OpenAddress(ClientProcess& client, const std::string& address)
    {
        const std::string main = client.NewWindow({});
        EXPECT_FALSE(main.empty()) << "the main window did not appear";
        if (main.empty()) return main;
        Xdo({"windowfocus", "--sync", main});
        Xdo({"key", "--clearmodifiers", "ctrl+a"});
        Xdo({"type", "--delay", "5", address});
        known = client.Windows();
        Xdo({"key", "Return"});
        return Next(client);
    }
    // The next window the client opens, focused.
    std::string Next(ClientProcess& client)
    {
        const std::string w = client.NewWindow(known);
        if (!w.empty()) {
            known.push_back(w);
            Xdo({"windowfocus", "--sync", w});
        }
        return w;
    }
    void Type(const std::string& text) { Xdo({"type", "--delay", "5", text}); }
    void Key(const std::string& key) { Xdo({"key", key}); }
    std::string Opened()
    {
        const std::string opened = WaitForFile(record);
        unlink(record.c_str());
        return opened;
    }
    std::string Terminals(const std::string& user) { return service->admin({"terminals", user}); }
    // "KEYVERSION PCID1" as the service lists this PC once it is registered.
    std::string ThisPc(const std::string& version)
    {
        SeamRecorder quiet;  // the test's own reading of the PC does not wait
        WinIdRecord kv;
        EXPECT_TRUE(GetWinId(wxString::FromUTF8(version), kv));
        return version + " " + Utf8(kv.pcid1);
    }

    ScopedAppData appData;
    // The real client reads this PC through its own wmic; so does the test.
    ScopedHelperFolder helpers{ClientBinFolder()};
    TempDir browserDir;
    std::string record;
    std::unique_ptr<ServiceProcess> service;
    std::vector<std::string> known;
};

}  // namespace

TEST_F(RegistrationEndToEnd, FirstUseThroughTheWizardThenADirectLogon)
{
    const std::string number = service->admin({"issue-number", "demo"}).substr(0, 9);
    const std::string version = Utf8(FetchLogonPage(service->baseUrl()).version);
    const std::string handBack =
        Escaped(service->baseUrl()) + R"(/tolvane/svh\?reqkey=[^&\s]+&toid=w\.WRtnResult&cl=sa\n)";
    JourneyTrace trace;
    std::string opened;
    {
        ClientProcess client;
        ASSERT_FALSE(OpenAddress(client, service->baseUrl() + "/site/gateway").empty()) << "no login dialog";
        // From the user ID field past the password field, ログイン, ユーザIDを保存
        // and the three links above it to the initial-setting link.
        for (int i = 0; i < 7; ++i) Key("Tab");
        Key("Return");
        ASSERT_FALSE(Next(client).empty()) << "no number page";
        Type(number);  // the boxes hand the focus on by themselves
        Key("Return");
        ASSERT_FALSE(Next(client).empty()) << "no user ID and password page";
        Type("demo");
        Key("Return");
        Type("demo-pass1");
        Key("Return");
        ASSERT_FALSE(Next(client).empty()) << "no completion page";
        EXPECT_NE(Terminals("demo").find(ThisPc(version)), std::string::npos);
        Key("Return");  // "利用開始", the page's only button
        EXPECT_EQ(client.Wait(), 0);
        opened = Opened();
        EXPECT_TRUE(std::regex_match(opened, std::regex(handBack)));
    }
    std::smatch reqkey;
    std::regex_search(opened, reqkey, std::regex("reqkey=([^&\\s]+)"));
    trace.ExpectNoSecret("Tolvane::ExecInitialSetting2", {{"user ID", "demo"},
                                                          {"password", "demo-pass1"},
                                                          {"initial-setting number", number},
                                                          {"request key", reqkey.str(1)}});
    {
        // The same PC, started again: the logon goes straight through.
        known.clear();
        ClientProcess client;
        ASSERT_FALSE(OpenAddress(client, service->baseUrl() + "/site/gateway").empty()) << "no login dialog";
        Type("demo");
        Key("Return");
        Type("demo-pass1");
        Key("Return");
        EXPECT_EQ(client.Wait(), 0);
        EXPECT_TRUE(std::regex_match(Opened(), std::regex(handBack)));
    }
}

TEST_F(RegistrationEndToEnd, RegistrationPageReachedThroughAnAddress)
{
    const std::string number = service->admin({"issue-number", "taro"}).substr(0, 9);
    const std::string address = service->baseUrl() + "/tolvane/svh?toid=m.MSetpcPage&n=" + number;
    JourneyTrace trace;
    ClientProcess client;
    ASSERT_FALSE(OpenAddress(client, address).empty()) << "no registration dialog";
    TvProgSettings during;
    ASSERT_TRUE(ReadTvProgSettings(during));
    EXPECT_NE(std::find(during.histories.begin(), during.histories.end(), wxString::FromUTF8(address)),
              during.histories.end());
    Type("taro");
    Key("Tab");
    Type("taro-pass1");
    Key("Return");  // "登録" is the dialog's default button
    EXPECT_EQ(client.Wait(), 0);
    EXPECT_EQ(Opened(), service->baseUrl() + "/tolvane/svh?toid=m.MComp\n");
    const std::string version = Utf8(FetchLogonPage(service->baseUrl()).version);
    EXPECT_NE(Terminals("taro").find(ThisPc(version)), std::string::npos);

    TvProgSettings after;
    ASSERT_TRUE(ReadTvProgSettings(after));
    EXPECT_EQ(std::find(after.histories.begin(), after.histories.end(), wxString::FromUTF8(address)),
              after.histories.end());
    trace.ExpectNoSecret("Tolvane::ExecRegist", {{"user ID", "taro"},
                                                 {"password", "taro-pass1"},
                                                 {"initial-setting number", number}});
}
