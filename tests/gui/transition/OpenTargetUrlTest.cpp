// The main window acting on the transition's results: which results record the
// address in the history, which open a dialog and which show the message.
#include "app/TvMainUrlFrame.h"
#include "base/Settings.h"
#include "support/HttpFixtures.h"
#include "support/ServiceProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>

#include <memory>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Drives the real main window inside the test process and checks what an address leaves behind:
// the stored history, the modal dialog and the recorded messages. Probe puts the address into the
// box and presses the Go button by event, and GoAndCloseDialog wraps that with closing whatever
// modal dialog appears. Each case writes the settings file first, then builds a window, then reads
// the file back. The service process is shared by the suite, so faults set in it have to be
// cleared between cases.
class Probe : public TvMainUrlFrame {
public:
    Probe() : TvMainUrlFrame(nullptr) {}
    void Go(const wxString& url)
    {
        m_bcbUrl->SetValue(url);
        wxCommandEvent e(wxEVT_BUTTON, m_btnGo->GetId());
        e.SetEventObject(m_btnGo);
        m_btnGo->ProcessWindowEvent(e);
    }
};

/// Goes to `url` in a fresh main window; returns the title of the modal dialog
/// that opened (closed again at once), or empty when none did.
wxString GoAndCloseDialog(const wxString& url)
{
    // Allocated with new because a wxWidgets top-level window is deleted by the library after
    // Destroy(), not by its creator.
    auto* frame = new Probe();
    frame->Show();
    // Shared with the queued lambda, which holds its own copy, so the string stays valid whenever
    // the lambda runs.
    auto seen = std::make_shared<wxString>();
    // Has to be queued before Go(): a modal dialog blocks inside Go() in its own event loop, and
    // that loop is what runs this lambda and closes the dialog.
    frame->CallAfter([seen] {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* d = dynamic_cast<wxDialog*>(w);
            if (d != nullptr && d->IsModal()) {
                *seen = d->GetTitle().empty() ? wxString(wxT("(untitled)")) : d->GetTitle();
                d->EndModal(wxID_CANCEL);
            }
        }
    });
    frame->Go(url);
    // When no dialog opened, the lambda is still waiting. It runs here, finds nothing modal and
    // leaves the result empty; this has to come before the frame is destroyed.
    wxTheApp->ProcessPendingEvents();
    frame->Destroy();
    // Destroy() only marks the frame for deletion; idle processing deletes it, so the next case
    // doesn't start with the old window around.
    wxTheApp->ProcessIdle();
    return *seen;
}

std::vector<std::string> Texts(const StringList& list)
{
    std::vector<std::string> texts;
    for (const auto& s : list) texts.push_back(s.utf8_string());
    return texts;
}

// Starts one service process for the whole suite, while the application data folder, the proxy
// setting and the message recorder are new for each test. Settings slot 0 is reset on both sides
// of a test, because it is global state that outlives the fixture.
class OpenTargetUrl : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service_ = std::make_unique<ServiceProcess>(); }
    static void TearDownTestSuite() { service_.reset(); }
    void SetUp() override { GetTvProgSettings(0) = TvProgSettings(); }
    void TearDown() override
    {
        service_->admin({"fault-clear"});
        GetTvProgSettings(0) = TvProgSettings();
    }

    static std::unique_ptr<ServiceProcess> service_;
    ScopedAppData appData;
    ScopedNoEnvironmentProxy noProxy;
    SeamRecorder seams;
};

std::unique_ptr<ServiceProcess> OpenTargetUrl::service_;

}  // namespace

TEST_F(OpenTargetUrl, HistoryChangesOnlyWhenSomethingOpens)
{
    HttpTestServer pages;
    pages.routes().Get("/gateway-without-action", [](const httplib::Request&, httplib::Response& res) {
        // The only live form has no action; the one with an action sits inside an HTML comment and
        // must not be used.
        res.set_content("<title>Tolvane -Gateway-</title>document.tolvane.submit();"
                        "<form id=\"tolvane\" method=\"post\"></form><!-- tolvane -->"
                        "<!-- <form id=\"tolvane\" name=\"tolvane\" action=\"/x\"> -->",
                        "text/html");
    });
    pages.routes().Get("/logon-with-message", [](const httplib::Request&, httplib::Response& res) {
        // The message is percent-encoded UTF-8: %E5%81%9C, %E6%AD%A2 and %E4%B8%AD are the three
        // characters the case expects to see, 停止中.
        res.set_content("{\"proc\":\"TlvnWLogonProc\",\"locale.locale\":\"ja\",\"messageid\":\"W1\","
                        "\"message\":\"%E5%81%9C%E6%AD%A2%E4%B8%AD\"}",
                        "application/json");
    });
    pages.Start();

    struct Case {
        const char* name;
        std::string url;
        // Arguments for the service's admin command, set before the window opens; empty means no
        // fault.
        std::vector<std::string> fault;
        bool recorded;
        bool dialog;
        std::vector<std::string> messages;
    };
    const std::string base = service_->baseUrl();
    const Case cases[] = {
        {"ordinary page (3)", base + "/site/plain", {}, true, false, {}},
        {"gateway to the logon page (2)", base + "/site/gateway", {}, true, true, {}},
        {"registration page (2)", base + "/tolvane/svh?toid=m.MSetpcPage", {}, true, false, {}},
        {"account page (4)", base + "/tolvane/svh?toid=account", {}, true, false, {}},
        {"gateway without action (0)", pages.Url("/gateway-without-action"), {}, false, false, {}},
        {"page with a service message (1)", pages.Url("/logon-with-message"), {}, false, false, {"停止中"}},
        {"hand-over refused (1)", base + "/site/gateway", {"fault-status", "500", "/tolvane/gateway"}, false, false,
         {"HTTPステータスコード 500 - サーバの内部エラーです"}},
    };
    for (const auto& c : cases) {
        service_->admin({"fault-clear"});
        if (!c.fault.empty()) service_->admin(c.fault);
        // The window reads the settings file when it is built.
        TvProgSettings seed;
        // One known entry shows both outcomes: a recorded address gives the list {url, kept}, an
        // unrecorded one leaves {kept}.
        seed.histories = {wxT("https://kept.example/")};
        ASSERT_TRUE(WriteTvProgSettings(seed));
        seams.messages.clear();

        const wxString dialog = GoAndCloseDialog(wxString::FromUTF8(c.url));

        // Built front to back: GCC 14 takes an insert at begin() of a
        // one-element vector for a write out of bounds (-Warray-bounds).
        std::vector<std::string> expected;
        if (c.recorded) expected.push_back(c.url);
        expected.push_back("https://kept.example/");
        TvProgSettings stored;
        ASSERT_TRUE(ReadTvProgSettings(stored));
        EXPECT_EQ(Texts(stored.histories), expected) << c.name;
        // Only the registration and account dialogs may still be missing; the
        // login dialog must have opened for the logon page.
        if (c.dialog) {
            EXPECT_FALSE(dialog.empty()) << c.name;
        }
        if (!c.recorded) {
            EXPECT_TRUE(dialog.empty()) << c.name;
        }
        std::vector<std::string> messages;
        for (const auto& m : seams.messages) messages.push_back(m.text.utf8_string());
        // The whole list is compared, so an extra message fails the case just as a missing one
        // does.
        EXPECT_EQ(messages, c.messages) << c.name;
    }
}

// An address longer than the box takes, pasted into it or given on the
// command line, is refused with a notice; it is never cut, fetched and kept.
TEST_F(OpenTargetUrl, AnAddressLongerThanTheBoxTakesIsRefusedNeverCut)
{
    HttpTestServer pages;
    pages.routes().Get(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>plain</body></html>", "text/html");
    });
    pages.Start();
    const std::string start = pages.Url("/plain?");
    // Padded to exactly 2000 characters: a start of 30 would get 1970 times 'x'. The third case
    // adds one 'y' to reach 2001, the shortest length refused.
    const wxString fits = wxString::FromUTF8(start + std::string(2000 - start.size(), 'x'));
    const wxString tooLong = wxString::FromUTF8(start + std::string(2500 - start.size(), 'x'));
    const std::string notice = "アドレスが長すぎるため開けません。\n開けるのは 2000 文字までのアドレスです。";

    struct Case {
        const char* name;
        wxString address;
        bool commandLine;
        bool fetched;
    };
    const Case cases[] = {
        {"typed, as long as the box takes", fits, false, true},
        {"pasted, longer", tooLong, false, false},
        {"one character longer", fits + wxT("y"), false, false},
        {"on the command line, longer", tooLong, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteTvProgSettings(TvProgSettings()));
        seams.messages.clear();
        // The page server serves all the cases, so a case counts only the requests added since
        // this point.
        const size_t before = pages.Requests().size();
        auto* frame = new Probe();
        frame->Show();
        // The command-line case hands the address to the frame directly, so the box's own limit
        // plays no part in it.
        if (c.commandLine)
            frame->SendAddress(c.address);
        else
            frame->Go(c.address);
        wxTheApp->ProcessPendingEvents();
        frame->Destroy();
        wxTheApp->ProcessIdle();

        EXPECT_EQ(pages.Requests().size() - before, c.fetched ? 1u : 0u);
        TvProgSettings stored;
        ASSERT_TRUE(ReadTvProgSettings(stored));
        // The history started empty, so it holds either the full address, uncut, or nothing.
        EXPECT_EQ(Texts(stored.histories),
                  c.fetched ? std::vector<std::string>{c.address.utf8_string()} : std::vector<std::string>{});
        std::vector<std::string> messages;
        for (const auto& m : seams.messages) messages.push_back(m.text.utf8_string());
        EXPECT_EQ(messages, c.fetched ? std::vector<std::string>{} : std::vector<std::string>{notice});
    }
}
