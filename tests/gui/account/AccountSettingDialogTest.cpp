// The account setting dialog in the process, against the real tolvane-service:
// its frame, the logon with the account page's parameters, what becomes of the
// recent addresses, and the login dialog's link that leads to it.
#include "dialogs/TvAccountSettingDialog.h"
#include "dialogs/TvLoginDialog.h"

#include "../../integration/logon/LogonFixture.h"
#include "base/Settings.h"
#include "support/ServiceProcess.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/hyperlink.h>
#include <wx/utils.h>

#include <functional>
#include <memory>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Brings the dialog's inherited members into public reach with using-declarations, so the tests
// can read the controls and set their values directly.
class AccountProbe : public TvAccountSettingDialog {
public:
    using TvAccountSettingDialog::TvAccountSettingDialog;
    using TvAccountSettingDialogDef::m_btnClose;
    using TvAccountSettingDialogDef::m_btnLogin;
    using TvAccountSettingDialogDef::m_txtPassword;
    using TvAccountSettingDialogDef::m_txtUserID;
    using TvDialogFrameDef::m_bbEN;
    using TvDialogFrameDef::m_bbJP;
    using TvDialogFrameDef::m_bmpLogo;
    using TvDialogFrameDef::m_pnlLocale;
    using TvDialogFrameDef::m_pnlTitle;
    // Hands the button's event straight to its handler, so the logon has run to its end when this
    // returns. Because no real mouse click is involved, the button's disabled state does not hold
    // the event back; the busy test relies on that.
    void ClickLogin()
    {
        wxCommandEvent e(wxEVT_BUTTON, m_btnLogin->GetId());
        e.SetEventObject(m_btnLogin);
        m_btnLogin->GetEventHandler()->ProcessEvent(e);
    }
};

class LoginProbe : public TvLoginDialog {
public:
    using TvLoginDialog::TvLoginDialog;
    // Returns only after the link's handler has. When that handler opens the account dialog
    // modally, this call blocks until the dialog is closed, so whatever closes it must be queued
    // beforehand.
    void FollowAccountLink()
    {
        wxHyperlinkEvent e(m_hlAccountSetting, m_hlAccountSetting->GetId(), wxEmptyString);
        m_hlAccountSetting->GetEventHandler()->ProcessEvent(e);
    }
};

// Lets a unique_ptr own a wxWidgets window. Top-level windows are released through Destroy(),
// which defers the actual deletion until pending events have been dealt with, instead of a plain
// delete.
struct Destroyer {
    void operator()(wxWindow* w) const { w->Destroy(); }
};

// Turns the list into UTF-8 strings that compare with the expected literals and print readably
// when a check fails.
std::vector<std::string> Texts(const StringList& list)
{
    std::vector<std::string> texts;
    for (const auto& s : list) texts.push_back(s.utf8_string());
    return texts;
}

// Shares one demo service across the suite and gives each test its own settings folder, simulated
// PC and seam recorder. State left in the service or in the process-wide settings record would
// reach the next test, so constructor and destructor both reset what they can.
class AccountSettingDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ServiceProcess::Options o;
        o.demo = true;
        service_ = std::make_unique<ServiceProcess>(o);
    }
    static void TearDownTestSuite() { service_.reset(); }

    // The members declared below are constructed before this body runs, so the page is already
    // fetched without a proxy and the PC identified with the fake in place. The page comes first
    // because its version is an input to the PC's identifiers, and the terminal is registered for
    // taro under that same version.
    AccountSettingDialogTest()
    {
        GetTvProgSettings(0) = TvProgSettings();
        const LogonPage page = FetchLogonPage(service_->baseUrl());
        const WinIdRecord kv = pc.Identify(page.version);
        service_->admin({"register-terminal", "taro", Utf8(page.version), Utf8(kv.pcid1), Utf8(kv.pcid2)});
    }
    ~AccountSettingDialogTest() override
    {
        // The service outlives the test, so a fault still set here would make the next test's
        // requests fail.
        service_->admin({"fault-clear"});
        GetTvProgSettings(0) = TvProgSettings();
    }

    std::string AccountAddress() const { return service_->baseUrl() + "/tolvane/svh?toid=account"; }

    static std::unique_ptr<ServiceProcess> service_;
    ScopedAppData appData;
    ScopedNoEnvironmentProxy noProxy;
    FakePc pc{"pc-account"};
    SeamRecorder seams;
};

std::unique_ptr<ServiceProcess> AccountSettingDialogTest::service_;

}  // namespace

TEST_F(AccountSettingDialogTest, OwnHeadingNoLocaleButtonsAndNoEnterInTheBoxes)
{
    std::unique_ptr<AccountProbe, Destroyer> d(new AccountProbe(nullptr));
    // The end-to-end test tells this dialog from a message box by its empty window title.
    EXPECT_TRUE(d->GetTitle().empty());
    EXPECT_EQ(d->m_pnlLocale, nullptr);
    EXPECT_EQ(d->m_bbJP, nullptr);
    EXPECT_EQ(d->m_bbEN, nullptr);
    const wxBitmap heading = d->m_bmpLogo->GetBitmap();
    // Stops here on an invalid bitmap, as its size could not be read meaningfully.
    ASSERT_TRUE(heading.IsOk());
    EXPECT_EQ(heading.GetWidth(), 359);
    EXPECT_EQ(heading.GetHeight(), 22);
    EXPECT_EQ(d->m_pnlTitle->GetBackgroundColour(), wxColour(152, 177, 231));
    EXPECT_EQ(d->m_btnLogin->GetLabel(), wxT("ログイン"));
    EXPECT_EQ(d->m_btnClose->GetLabel(), wxT("閉じる"));
    // Without this style a text box sends no Enter event, so Enter in either box cannot start the
    // logon.
    EXPECT_FALSE(d->m_txtUserID->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_FALSE(d->m_txtPassword->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_TRUE(d->m_txtPassword->HasFlag(wxTE_PASSWORD));
    EXPECT_FALSE(d->m_txtUserID->HasFlag(wxTE_PASSWORD));
    EXPECT_TRUE(d->HasFlag(wxRESIZE_BORDER));
}

// Compares what the dialog takes from the page's JSON with what the fixture read from the same
// page, while the two addresses and the history flag must arrive just as passed in.
TEST_F(AccountSettingDialogTest, PreparationReadsTheAccountPage)
{
    const LogonPage page = FetchLogonPage(service_->baseUrl(), "/tolvane/svh?toid=account");
    std::unique_ptr<AccountProbe, Destroyer> d(new AccountProbe(nullptr));
    EXPECT_TRUE(d->PrepareDialog(wxT("typed"), wxT("reached"), page.json, true));
    const TvAccountSettingDialogParam& p = d->GetParam();
    EXPECT_EQ(p.url, wxT("typed"));
    EXPECT_EQ(p.redirectedUrl, wxT("reached"));
    EXPECT_EQ(p.urlSvh, page.urlSvh);
    EXPECT_EQ(p.urlSve, page.urlSve);
    EXPECT_EQ(p.reqkey, page.reqkey);
    EXPECT_EQ(p.keyVersion, page.version);
    EXPECT_TRUE(p.removeHistory);

    // Missing members read as empty texts.
    std::unique_ptr<AccountProbe, Destroyer> e(new AccountProbe(nullptr));
    // An empty object still counts as a successful preparation.
    EXPECT_TRUE(e->PrepareDialog(wxT("u"), wxT("r"), picojson::value(picojson::object()), false));
    EXPECT_TRUE(e->GetParam().reqkey.empty());
    EXPECT_TRUE(e->GetParam().urlSve.empty());
    EXPECT_FALSE(e->GetParam().removeHistory);
}

// Runs each case against a freshly seeded recent list. The address leaves the list only if
// removeHistory is set and a request went out; whether the logon succeeded makes no difference. So
// the first row removes it despite the refusal, while the third, with the same flag but no user
// ID, keeps it.
TEST_F(AccountSettingDialogTest, LogonAndTheRecentAddresses)
{
    struct Case {
        const char* name;
        bool removeHistory;
        const wchar_t* user;
        const wchar_t* password;
        bool loggedOn;
        std::vector<std::string> shown;
        bool addressLeavesTheList;
    };
    const Case cases[] = {
        {"wrong password, opened by the main window", true, L"taro", L"taro-pass9", false,
         {"ユーザIDまたはパスワードが正しくありません。"}, true},
        {"wrong password, opened by the login dialog", false, L"taro", L"taro-pass9", false,
         {"ユーザIDまたはパスワードが正しくありません。"}, false},
        {"no user ID: nothing was sent", true, L"", L"taro-pass1", false, {"ユーザIDが入力されていません。"}, false},
        {"logon, opened by the login dialog", false, L"taro", L"taro-pass1", true, {}, false},
        {"logon, opened by the main window", true, L"taro", L"taro-pass1", true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address = AccountAddress();
        TvProgSettings seed;
        // The address sits between two others, so the check shows that only it is removed and that
        // its neighbours keep their order.
        seed.histories = {wxT("https://kept.example/"), wxString::FromUTF8(address), wxT("https://also.example/")};
        ASSERT_TRUE(WriteTvProgSettings(seed));
        // Called for its effect on the in-memory record, which is compared with the stored one
        // further down.
        GetTvProgSettings(1);
        // The recorder lives as long as the test, not the case, so what the previous case recorded
        // must go first.
        seams.messages.clear();
        seams.endStatuses.clear();
        seams.browserStarts.clear();

        // Fetched anew for each case, so that no case logs on with a reqkey an earlier one has
        // already used.
        const LogonPage page = FetchLogonPage(service_->baseUrl(), "/tolvane/svh?toid=account");
        std::unique_ptr<AccountProbe, Destroyer> d(new AccountProbe(nullptr));
        d->PrepareDialog(wxString::FromUTF8(address), page.url, page.json, c.removeHistory);
        d->Show();
        d->m_txtUserID->ChangeValue(c.user);
        d->m_txtPassword->ChangeValue(c.password);
        d->ClickLogin();

        std::vector<std::string> shown;
        for (const auto& m : seams.messages) shown.push_back(m.text.utf8_string());
        EXPECT_EQ(shown, c.shown);
        std::vector<std::string> expected = {"https://kept.example/", "https://also.example/"};
        // Puts the address back at index 1, its place in the seed, giving kept, address, also.
        if (!c.addressLeavesTheList) expected.insert(expected.begin() + 1, address);
        TvProgSettings stored;
        ASSERT_TRUE(ReadTvProgSettings(stored));
        EXPECT_EQ(Texts(stored.histories), expected);
        // A later write of the record (the next address typed) must not bring it back.
        EXPECT_EQ(Texts(GetTvProgSettings(0).histories), expected);
        // Both buttons must be usable again after success and refusal alike.
        EXPECT_TRUE(d->m_btnLogin->IsEnabled());
        EXPECT_TRUE(d->m_btnClose->IsEnabled());

        if (!c.loggedOn) {
            EXPECT_TRUE(seams.endStatuses.empty());
            EXPECT_TRUE(seams.browserStarts.empty());
            EXPECT_TRUE(d->IsShown());
            // A refusal leaves the typed password in its box, so the user can correct it and try
            // again.
            EXPECT_EQ(d->m_txtPassword->GetValue(), wxString(c.password));
            continue;
        }
        // The recorder notes the exit status in place of ending the program, which is why the test
        // can go on after a successful logon.
        EXPECT_EQ(seams.endStatuses, std::vector<int>{0});
        ASSERT_EQ(seams.browserStarts.size(), 1u);
        const std::string handBack = seams.browserStarts[0].second.utf8_string();
        EXPECT_EQ(handBack, service_->baseUrl() + "/tolvane/svh?reqkey=" + Utf8(page.reqkey) +
                                "&toid=w.WRtnResult&cl=sa");
        // What the browser then shows: the account page of the signed-on user.
        httplib::Client browser(service_->baseUrl());
        // The client already holds scheme, host and port, so only the rest is requested, starting
        // at "/tolvane/svh?reqkey=".
        auto res = browser.Get(handBack.substr(service_->baseUrl().size()));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_NE(res->body.find("アカウント設定"), std::string::npos) << res->body;
        EXPECT_NE(res->body.find("<td id=\"user\">taro</td>"), std::string::npos) << res->body;
    }
}

TEST_F(AccountSettingDialogTest, TheLoginDialogsLinkLeadsThroughTheManagerSite)
{
    // Fetched once, before a fault is set, so the login dialog has a good page in both cases and
    // only the link's own request meets the failure.
    const LogonPage login = FetchLogonPage(service_->baseUrl());
    struct Case {
        const char* name;
        std::vector<std::string> fault;
        bool opens;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"the account dialog opens", {}, true, {}},
        {"the manager site fails", {"fault-status", "500", "/tolvane/svh"}, false,
         {"HTTPステータスコード 500 - サーバの内部エラーです"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the fault of an earlier case before this one sets its own.
        service_->admin({"fault-clear"});
        if (!c.fault.empty()) service_->admin(c.fault);
        seams.messages.clear();
        std::unique_ptr<LoginProbe, Destroyer> d(new LoginProbe(nullptr));
        d->PrepareDialog(wxT("https://typed.example/"), login.url, login.json);
        d->Show();

        // Shared pointers, because the queued function may run after the link's handler has
        // returned and must still have somewhere to write.
        auto seen = std::make_shared<TvAccountSettingDialogParam>();
        auto opened = std::make_shared<bool>(false);
        // Queued before the link is followed, since that call blocks once the dialog is modal. The
        // modal loop then runs this function, which copies the parameters and closes the dialog.
        wxTheApp->CallAfter([seen, opened] {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* a = dynamic_cast<TvAccountSettingDialog*>(w);
                // Only a dialog currently in its modal loop counts, as that is the one the link
                // opened.
                if (a == nullptr || !a->IsModal()) continue;
                *opened = true;
                *seen = a->GetParam();
                // The close button ends the modal loop.
                wxWindow* close = wxWindow::FindWindowByLabel(wxT("閉じる"), a);
                ASSERT_NE(close, nullptr);
                wxCommandEvent e(wxEVT_BUTTON, close->GetId());
                e.SetEventObject(close);
                close->GetEventHandler()->ProcessEvent(e);
            }
        });
        d->FollowAccountLink();
        // When no dialog opened, no modal loop has run the queued function. Running it here keeps
        // it from firing in a later case or test.
        wxTheApp->ProcessPendingEvents();

        EXPECT_EQ(*opened, c.opens);
        std::vector<std::string> shown;
        for (const auto& m : seams.messages) shown.push_back(m.text.utf8_string());
        EXPECT_EQ(shown, c.shown);
        if (!c.opens) continue;
        EXPECT_EQ(seen->url, wxT("https://typed.example/"));
        EXPECT_EQ(seen->redirectedUrl, login.url);
        // With this flag off, a logon from here leaves the recent list alone.
        EXPECT_FALSE(seen->removeHistory);
        EXPECT_FALSE(seen->reqkey.empty());
        // The hand-over yields a logon of its own, with a key different from the login page's.
        EXPECT_NE(seen->reqkey, login.reqkey);
        // Only the fixed beginning is compared, because the session ID after it is not known in
        // advance.
        EXPECT_TRUE(seen->urlSve.StartsWith(wxT("/tolvane/sve;jsessionid="))) << seen->urlSve;
        EXPECT_EQ(seen->urlSvh, wxT("/tolvane/svh"));
        EXPECT_TRUE(d->IsShown());
    }
}

// Clicks login a second time from inside the running logon, through the pause hook, then checks
// that just one refusal was shown and that cursor and buttons are back to normal.
TEST_F(AccountSettingDialogTest, BusyWhileTheLogonRunsAndASecondClickStartsNothing)
{
    const LogonPage page = FetchLogonPage(service_->baseUrl(), "/tolvane/svh?toid=account");
    std::unique_ptr<AccountProbe, Destroyer> d(new AccountProbe(nullptr));
    d->PrepareDialog(wxT("typed"), page.url, page.json, false);
    d->Show();
    d->m_txtUserID->ChangeValue(wxT("taro"));
    d->m_txtPassword->ChangeValue(wxT("taro-pass9"));

    // The reading of the PC pauses inside the logon: the moment to look and to click again.
    struct Seen {
        // The starting values are the opposite of what is expected, so the checks fail if the hook
        // never fills them in.
        bool busy = false;
        bool loginEnabled = true;
        bool closeEnabled = true;
        int pauses = 0;
    };
    auto seen = std::make_shared<Seen>();
    AccountProbe* dialog = d.get();
    Seams::GetHooks().pause = [seen, dialog](long) {
        // Only the first pause looks and clicks. Should the second click start a logon after all,
        // its pauses return here instead of clicking again without end.
        if (seen->pauses++ > 0) return;
        seen->busy = wxIsBusy();
        seen->loginEnabled = dialog->m_btnLogin->IsEnabled();
        seen->closeEnabled = dialog->m_btnClose->IsEnabled();
        dialog->ClickLogin();
    };
    // Starts as true so that the check below fails if no box appears.
    auto busyAtTheBox = std::make_shared<bool>(true);
    auto shown = std::make_shared<std::vector<wxString>>();
    // Keeps the texts in a list of its own, which the test reads instead of seams.messages.
    Seams::GetHooks().messageBox = [busyAtTheBox, shown](const wxString& text, const wxString&, long, wxWindow*) {
        *busyAtTheBox = wxIsBusy();
        shown->push_back(text);
        return static_cast<int>(wxOK);
    };
    d->ClickLogin();

    ASSERT_GT(seen->pauses, 0);
    EXPECT_TRUE(seen->busy);
    EXPECT_FALSE(seen->loginEnabled);
    EXPECT_FALSE(seen->closeEnabled);
    // One logon, one refusal: the second click was not a second exchange.
    EXPECT_EQ(*shown, std::vector<wxString>{wxT("ユーザIDまたはパスワードが正しくありません。")});
    // The busy cursor must be gone before the box asks the user for an answer.
    EXPECT_FALSE(*busyAtTheBox);
    EXPECT_FALSE(wxIsBusy());
    EXPECT_TRUE(d->m_btnLogin->IsEnabled());
    EXPECT_TRUE(d->m_btnClose->IsEnabled());
}

// The logon itself succeeds here and only the browser start fails. Unlike after a normal logon, no
// exit status may be recorded, although the dialog still closes.
TEST_F(AccountSettingDialogTest, LogonWithoutAnyBrowserKeepsTheClient)
{
    const std::string address = AccountAddress();
    const LogonPage page = FetchLogonPage(service_->baseUrl(), "/tolvane/svh?toid=account");
    std::unique_ptr<AccountProbe, Destroyer> d(new AccountProbe(nullptr));
    d->PrepareDialog(wxString::FromUTF8(address), page.url, page.json, true);
    d->Show();
    seams.browserResult = false;
    d->m_txtUserID->ChangeValue(wxT("taro"));
    d->m_txtPassword->ChangeValue(wxT("taro-pass1"));
    d->ClickLogin();
    // The hand-back address is shown to be opened by hand; nothing ends the program.
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_NE(seams.messages[0].text.Find(wxT("toid=w.WRtnResult")), wxNOT_FOUND);
    EXPECT_TRUE(seams.endStatuses.empty());
    EXPECT_FALSE(d->IsShown());
}
