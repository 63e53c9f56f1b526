// The main window as a user handles it: tooltips on its picture buttons, a
// size it cannot be shrunk below, go that cannot run twice at once, and an
// address that no browser could open.
#include "InputSupport.h"
#include "Probes.h"

#include "app/TvMainUrlFrame.h"
#include "base/Settings.h"
#include "support/HttpFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

struct FrameHolder {
    FrameProbe* frame = new FrameProbe();
    FrameHolder() { frame->Show(); }
    ~FrameHolder()
    {
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    FrameProbe* operator->() { return frame; }
};

// A site that is no service site.
class PlainSite {
public:
    PlainSite()
    {
        server_.routes().Get("/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>just a site</body></html>", "text/html");
        });
        server_.Start();
    }
    wxString Url() const { return wxString::FromUTF8(server_.Url("/plain")); }
    size_t Requests() const { return server_.Requests().size(); }

private:
    HttpTestServer server_;
};

struct MainWindowInput : ::testing::Test {
    ScopedAppData appData;
    SeamRecorder seams;
    void SetUp() override { GetTvProgSettings(0) = TvProgSettings(); }
    void TearDown() override { GetTvProgSettings(0) = TvProgSettings(); }
};

TEST_F(MainWindowInput, PictureButtonsExplainThemselves)
{
    FrameHolder frame;
    EXPECT_EQ(frame->m_btnGo->GetToolTipText(), wxT("このアドレスを開く"));
    EXPECT_EQ(frame->m_btnMenu->GetToolTipText(), wxT("メニュー"));
    // The star says what a click would do.
    frame->m_bcbUrl->SetValue(wxT("http://a.example/"));
    EXPECT_EQ(frame->m_btnFavorite->GetToolTipText(), wxT("お気に入りに追加"));
    frame->Send(wxEVT_BUTTON, frame->m_btnFavorite);
    EXPECT_EQ(frame->m_btnFavorite->GetToolTipText(), wxT("お気に入りから削除"));
}

TEST_F(MainWindowInput, CannotBeMadeSmallerThanItsControls)
{
    FrameHolder frame;
    Settle();
    frame->SetSize(60, 20);
    Settle();
    const wxRect client(wxPoint(0, 0), frame->GetClientSize());
    for (wxWindow* control : {static_cast<wxWindow*>(frame->m_bcbUrl), static_cast<wxWindow*>(frame->m_btnFavorite),
                              static_cast<wxWindow*>(frame->m_btnGo), static_cast<wxWindow*>(frame->m_btnMenu)}) {
        const wxRect r = control->GetRect();
        EXPECT_TRUE(client.Contains(r)) << "control at " << r.x << "," << r.y << " " << r.width << "x" << r.height
                                        << " outside " << client.width << "x" << client.height;
        EXPECT_GT(r.width, 0);
        EXPECT_GT(r.height, 0);
    }
}

TEST_F(MainWindowInput, GoRunsOnceAtATimeUnderABusyCursor)
{
    PlainSite site;
    FrameHolder frame;
    frame->m_bcbUrl->SetValue(site.Url());
    struct Seen {
        bool busy = false;
        bool goEnabled = true;
    } seen;
    int starts = 0;
    // The browser start happens inside the transition: what the user sees
    // then, and what a second click or Enter there does.
    Seams::GetHooks().startBrowser = [&](const wxString&, const wxString&) {
        ++starts;
        seen.busy = wxIsBusy();
        seen.goEnabled = frame->m_btnGo->IsEnabled();
        frame->Send(wxEVT_BUTTON, frame->m_btnGo);
        frame->Send(wxEVT_TEXT_ENTER, frame->m_bcbUrl);
        return true;
    };
    frame->Send(wxEVT_TEXT_ENTER, frame->m_bcbUrl);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(site.Requests(), 1u);
    EXPECT_TRUE(seen.busy);
    EXPECT_FALSE(seen.goEnabled);
    // Afterwards go works again.
    EXPECT_FALSE(wxIsBusy());
    EXPECT_TRUE(frame->m_btnGo->IsEnabled());
    frame->Send(wxEVT_BUTTON, frame->m_btnGo);
    EXPECT_EQ(starts, 2);
}

TEST_F(MainWindowInput, AddressNoBrowserCouldOpenIsShownInJapanese)
{
    PlainSite site;
    FrameHolder frame;
    seams.browserResult = false;
    frame->m_bcbUrl->SetValue(site.Url());
    frame->Send(wxEVT_BUTTON, frame->m_btnGo);
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_EQ(seams.messages[0].text,
              wxT("ブラウザを起動できませんでした。\n次のアドレスをブラウザで開いて下さい。\n\n") + site.Url());
    EXPECT_EQ(seams.messages[0].title, wxT("メッセージ"));
    // The client stays: no end of the process, the window still there.
    EXPECT_TRUE(seams.endStatuses.empty());
    EXPECT_TRUE(frame->IsShown());
}

}  // namespace
