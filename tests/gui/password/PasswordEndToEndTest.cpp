// Password change and reissue as a user goes through them: the real client
// under the display, an address typed into the main window, the login
// dialog's links clicked, fields typed, Enter; the real service with its
// policy and its outbox; a recording program as the browser.
#include "../../integration/logon/LogonFixture.h"
#include "base/Settings.h"
#include "exchanges/Logon.h"
#include "support/ClientDriver.h"
#include "support/HelperFolder.h"
#include "support/JourneyTrace.h"
#include "support/ServiceProcess.h"
#include "terminal/TerminalId.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// The login dialog's links as a reader names them: the row's label and the link's text.
const char* const kChangeLink = "パスワードを変更する場合はこちら";
const char* const kForgotLink = "パスワードを忘れた方はこちら";

class PasswordEndToEnd : public ::testing::Test {
protected:
    static ServiceProcess::Options Options()
    {
        ServiceProcess::Options o;
        o.demo = true;
        return o;
    }
    void SetUp() override
    {
        chmod(runtime.path().c_str(), 0700);
        SeamRecorder quiet;  // the test's own reading of the PC does not wait
        version = Utf8(FetchLogonPage(service.baseUrl()).version);
        WinIdRecord kv;
        ASSERT_TRUE(GetWinId(wxString::FromUTF8(version), kv));
        service.admin({"register-terminal", "taro", version, Utf8(kv.pcid1), Utf8(kv.pcid2)});
        WriteFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".tmp' && mv '" + record + ".tmp' '" +
                               record + "'\n");
        chmod(browser.c_str(), 0755);
        TvProgSettings settings;
        settings.defaultBrowserPath = wxString::FromUTF8(browser);
        ASSERT_TRUE(WriteTvProgSettings(settings));
    }
    // Types an address into the main window and waits for the dialog it leads to.
    std::string OpenAddress(ClientProcess& client, const std::string& address)
    {
        const std::string main = client.NewWindow({});
        EXPECT_FALSE(main.empty()) << "the main window did not appear";
        Xdo({"windowfocus", "--sync", main});
        Xdo({"key", "--clearmodifiers", "ctrl+a"});
        Xdo({"type", "--delay", "5", address});
        const std::vector<std::string> before = client.Windows();
        Xdo({"key", "Return"});
        return client.NewWindow(before);
    }
    std::string ClickLink(ClientProcess& client, const char* link)
    {
        const std::vector<std::string> before = client.Windows();
        ClickControl(client.pid(), link);
        return client.NewWindow(before);
    }
    // The password change dialog, reached from the gateway's login dialog; empty when it did not appear.
    std::string OpenChangeDialog(ClientProcess& client)
    {
        const std::string login = OpenAddress(client, service.baseUrl() + "/site/gateway");
        EXPECT_FALSE(login.empty()) << "the login dialog did not appear";
        return login.empty() ? login : ClickLink(client, kChangeLink);
    }
    // Enter in a field presses the dialog's action button; a message box must follow
    // (the texts themselves are checked by the exchange tests); it is closed with Enter.
    void PressAndExpectMessage(ClientProcess& client, const std::string& message)
    {
        const std::vector<std::string> before = client.Windows();
        Xdo({"key", "Return"});
        const std::string box = client.NewWindow(before);
        ASSERT_FALSE(box.empty()) << "no message box for " << message;
        EXPECT_EQ(RunTool({"xdotool", "getwindowname", box}), "メッセージ\n") << message;
        Xdo({"windowfocus", "--sync", box});
        Xdo({"key", "Return"});
        for (int i = 0; i < 50 && client.Windows().size() >= before.size() + 1; ++i) usleep(100000);
    }
    // Replaces the new password and its confirmation, the focus being in the
    // new password, where a refusal of it puts the focus back.
    void RetypeNewPassword(const std::string& dialog, const std::string& password)
    {
        Xdo({"windowfocus", "--sync", dialog});
        Xdo({"key", "ctrl+a"});
        Xdo({"type", "--delay", "5", password});
        Xdo({"key", "Tab", "ctrl+a"});
        Xdo({"type", "--delay", "5", password});
    }
    bool LogonWith(const wxString& password, wxString& err)
    {
        SeamRecorder seams;
        const LogonPage page = FetchLogonPage(service.baseUrl());
        bool sent = false;
        return ExecLogon(page.url, page.urlSve, page.urlSvh, wxT("taro"), password, page.reqkey, page.version, sent,
                         err);
    }

    ScopedNoEnvironmentProxy noProxy;
    ScopedAppData appData;
    TempDir runtime;
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.path().c_str()};
    ServiceProcess service{Options()};
    // The real client reads this PC through its own wmic; the test's own
    // logons read it the same way, so both are the same registered PC.
    ScopedHelperFolder helpers{ClientBinFolder()};
    std::string version;
    TempDir browserDir;
    std::string record = browserDir.file("opened");
    std::string browser = browserDir.file("browser");
};

}  // namespace

TEST_F(PasswordEndToEnd, ChangeUnderThePolicyThenTheNextLogonNeedsTheNewPassword)
{
    int status = -1;
    service.admin({"set-password-policy", "8,16,1,1,1"}, &status);
    ASSERT_EQ(status, 0);
    JourneyTrace trace;
    ClientProcess client;
    const std::string dialog = OpenChangeDialog(client);
    ASSERT_FALSE(dialog.empty()) << "the password change dialog did not appear";

    Xdo({"windowfocus", "--sync", dialog});
    Xdo({"type", "--delay", "5", "taro"});
    Xdo({"key", "Tab"});
    Xdo({"type", "--delay", "5", "taro-pass1"});
    Xdo({"key", "Tab"});
    Xdo({"type", "--delay", "5", "x"});
    Xdo({"key", "Tab"});
    Xdo({"type", "--delay", "5", "x"});

    const struct {
        const char* password;
        const char* message;
    } refusals[] = {
        {"ab1!", "パスワードの長さは 8 文字以上必要です。"},
        {"abcdefgh12345678!", "パスワードの長さは 16 文字以内です。"},
        {"1234567!", "パスワードに、英字は 1 文字以上必要です。"},
        {"abcdefg!", "パスワードに、数字は 1 文字以上必要です。"},
        {"abcdefg1", "パスワードに、記号は 1 文字以上必要です。"},
    };
    Xdo({"key", "shift+Tab"});
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.password);
        RetypeNewPassword(dialog, r.password);
        PressAndExpectMessage(client, r.message);
    }
    RetypeNewPassword(dialog, "brand-new-2!");
    struct stat st;
    EXPECT_NE(stat(record.c_str(), &st), 0) << "the browser was started before the change";
    PressAndExpectMessage(client, "パスワードを変更しました。");
    const std::string opened = WaitForFile(record);
    EXPECT_EQ(opened, service.baseUrl() + "/tolvane/svh?toid=w.WCgpsDone\n");
    trace.ExpectNoSecret("Tolvane::ExecPassChange",
                         {{"user ID", "taro"}, {"old password", "taro-pass1"}, {"new password", "brand-new-2!"}});

    wxString err;
    EXPECT_FALSE(LogonWith(wxT("taro-pass1"), err));
    err.clear();
    EXPECT_TRUE(LogonWith(wxT("brand-new-2!"), err)) << Utf8(err);
}

TEST_F(PasswordEndToEnd, ReissueAcrossTheMailToTheCompletionPage)
{
    const std::string gateway = service.baseUrl() + "/site/gateway";
    JourneyTrace trace;
    {
        ClientProcess client;
        const std::string login = OpenAddress(client, gateway);
        ASSERT_FALSE(login.empty()) << "the login dialog did not appear";
        const std::string dialog = ClickLink(client, kForgotLink);
        ASSERT_FALSE(dialog.empty()) << "the first reissue page did not appear";
        Xdo({"windowfocus", "--sync", dialog});
        Xdo({"type", "--delay", "5", "taro"});
        PressAndExpectMessage(client, "パスワード再発行のご案内を登録メールアドレスに送信しました。");
        EXPECT_EQ(client.Wait(), 0);
    }

    std::smatch m;
    const std::string outbox = service.admin({"outbox"});
    ASSERT_TRUE(std::regex_search(outbox, m, std::regex(R"(http://\S+toid=w\.WReissuePwd&st=C&p=\S+)"))) << outbox;
    const std::string mailed = m.str(0);

    ClientProcess client;
    const std::string dialog = OpenAddress(client, mailed);
    ASSERT_FALSE(dialog.empty()) << "the second reissue page did not appear";
    Xdo({"windowfocus", "--sync", dialog});
    Xdo({"type", "--delay", "5", "taro"});
    Xdo({"key", "Tab"});
    Xdo({"type", "--delay", "5", "short"});
    Xdo({"key", "Tab"});
    Xdo({"type", "--delay", "5", "short"});
    PressAndExpectMessage(client, "パスワードの長さは 8 文字以上必要です。");
    TvProgSettings meanwhile;
    ASSERT_TRUE(ReadTvProgSettings(meanwhile));
    EXPECT_EQ(meanwhile.histories.front(), wxString::FromUTF8(mailed));  // refused before anything was sent

    RetypeNewPassword(dialog, "reissued-9");
    Xdo({"key", "Return"});
    EXPECT_EQ(client.Wait(), 0);
    const std::string opened = WaitForFile(record);
    const std::regex completion(std::regex_replace(service.baseUrl(), std::regex(R"([.:/])"), R"(\$&)") +
                                R"(/tolvane/sve;jsessionid=\S+\?toid=w\.WReissuePwd&st=F\n)");
    EXPECT_TRUE(std::regex_match(opened, completion)) << opened;
    std::smatch session;
    std::regex_search(opened, session, std::regex(R"(jsessionid=([^?\s]+))"));
    trace.ExpectNoSecret("Tolvane::ExecRepassDE", {{"user ID", "taro"},
                                                   {"new password", "reissued-9"},
                                                   {"reissue link token", mailed.substr(mailed.rfind("p=") + 2)},
                                                   {"session id", session.str(1)}});

    TvProgSettings after;
    ASSERT_TRUE(ReadTvProgSettings(after));
    EXPECT_EQ(std::count(after.histories.begin(), after.histories.end(), wxString::FromUTF8(mailed)), 0);
    EXPECT_EQ(std::count(after.histories.begin(), after.histories.end(), wxString::FromUTF8(gateway)), 1);

    wxString err;
    EXPECT_TRUE(LogonWith(wxT("reissued-9"), err)) << Utf8(err);
}

TEST_F(PasswordEndToEnd, ReissueFromAnUnknownPcIsRefused)
{
    // This PC is registered for taro only: for demo the service does not know it.
    ClientProcess client;
    const std::string login = OpenAddress(client, service.baseUrl() + "/site/gateway");
    ASSERT_FALSE(login.empty()) << "the login dialog did not appear";
    const std::string dialog = ClickLink(client, kForgotLink);
    ASSERT_FALSE(dialog.empty()) << "the first reissue page did not appear";
    const std::string mailsBefore = service.admin({"outbox"});
    Xdo({"windowfocus", "--sync", dialog});
    Xdo({"type", "--delay", "5", "demo"});
    PressAndExpectMessage(client, "この端末は登録されていません。");
    EXPECT_EQ(service.admin({"outbox"}), mailsBefore);
    // The page stays for another try; the client goes on.
    EXPECT_TRUE(client.Running());
    const auto windows = client.Windows();
    EXPECT_NE(std::find(windows.begin(), windows.end(), dialog), windows.end());
}

// A service that does not behave: its change screen names an option or another
// scheme as the address to open afterwards. The change itself goes through;
// the recording browser is never started, the user is shown the address, and
// the trace viewer shows the refusal.
TEST_F(PasswordEndToEnd, AForgedAddressAfterTheChangeReachesNoBrowser)
{
    TraceViewerProcess viewer;
    const struct {
        const char* tourl;
        const char* password;
    } cases[] = {
        {"--some-browser-flag", "forged-one-1!"},
        {"javascript:alert(document.cookie)", "forged-two-2!"},
    };
    std::string old = "taro-pass1";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tourl);
        int status = -1;
        service.admin({"fault-forge", "tourl", c.tourl}, &status);
        ASSERT_EQ(status, 0);
        ClientProcess client;
        const std::string dialog = OpenChangeDialog(client);
        ASSERT_FALSE(dialog.empty()) << "the password change dialog did not appear";
        Xdo({"windowfocus", "--sync", dialog});
        for (const std::string& text : {std::string("taro"), old, std::string(c.password)}) {
            Xdo({"type", "--delay", "5", text});
            Xdo({"key", "Tab"});
        }
        Xdo({"type", "--delay", "5", c.password});
        const std::vector<std::string> known = client.Windows();
        PressAndExpectMessage(client, "ブラウザを起動できませんでした。");
        EXPECT_TRUE(viewer.WaitFor(std::string("Tolvane::OpenBrowserForNextTransition: url = ") + c.tourl));
        EXPECT_TRUE(viewer.WaitFor("refused: not an absolute http or https address with a host"));
        const std::string done = client.NewWindow(known);
        ASSERT_FALSE(done.empty()) << "no notice of the change";
        Xdo({"windowfocus", "--sync", done});
        Xdo({"key", "Return"});
        old = c.password;
        wxString err;
        EXPECT_TRUE(LogonWith(wxString::FromUTF8(old), err)) << Utf8(err);  // the change went through
    }
    sleep(1);  // a browser started asynchronously would have written by now
    struct stat st;
    EXPECT_NE(stat(record.c_str(), &st), 0) << ReadFile(record);
}

// The logon page names a hand-back path that would send the browser, with the
// one-time request key, to another host. The logon is refused before anything
// is sent, with a message; no browser is started and the client stays.
TEST_F(PasswordEndToEnd, AForgedHandBackPathOfTheLogonPageReachesNoBrowser)
{
    int status = -1;
    service.admin({"fault-forge", "svh", "@evil.example/x"}, &status);
    ASSERT_EQ(status, 0);
    ClientProcess client;
    const std::string login = OpenAddress(client, service.baseUrl() + "/site/gateway");
    ASSERT_FALSE(login.empty()) << "the login dialog did not appear";
    Xdo({"windowfocus", "--sync", login});
    Xdo({"type", "--delay", "5", "taro"});
    Xdo({"key", "Return"});
    Xdo({"type", "--delay", "5", "taro-pass1"});
    PressAndExpectMessage(client, "接続先 Tolvane サーバーから受け取ったアドレスが正しくないため、処理を続行できません。");
    EXPECT_TRUE(client.Running());
    sleep(1);
    struct stat st;
    EXPECT_NE(stat(record.c_str(), &st), 0) << ReadFile(record);
}
