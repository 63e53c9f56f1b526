// The main window's address list with many addresses, the bound of the history,
// and the one notice for a settings file that cannot be saved.
#include "app/Pictures.h"
#include "app/TvMainUrlFrame.h"
#include "base/ComboFill.h"
#include "base/Settings.h"
#include "support/HttpFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <cstdlib>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Writes settings files, opens the real main window on them and checks what the address box lists,
// what the history keeps and when a file is left untouched. A test puts its file on disk first and
// then builds a FrameHolder, whose Probe shows the frame and turns the event loop so that the box
// fills. Window and test share the settings object behind GetTvProgSettings(0), which the fixture
// puts back to defaults around each test. Notices end up in seams.messages, where the tests count
// them.
class Probe : public TvMainUrlFrame {
public:
    // The event loop turns once, as after the real start, so the list is filled.
    Probe() : TvMainUrlFrame(nullptr)
    {
        Show();
        wxTheApp->ProcessPendingEvents();
    }
    using TvMainUrlFrame::m_bcbUrl;
    using TvMainUrlFrame::m_btnFavorite;

    // Hands the event straight to the button, so its handlers have run when this returns; neither
    // pointer nor focus plays a part.
    void ClickStar()
    {
        wxCommandEvent e(wxEVT_BUTTON, m_btnFavorite->GetId());
        e.SetEventObject(m_btnFavorite);
        m_btnFavorite->ProcessWindowEvent(e);
    }
    // The toolkit may keep an item's picture premultiplied by its opacity (wx
    // 3.2.8 holds cairo surfaces): what shows is each pixel's colour times its
    // opacity, to within the rounding of that round trip.
    bool ItemShows(unsigned n, Picture picture) const
    {
        const wxImage a = m_bcbUrl->GetItemBitmap(n).ConvertToImage();
        const wxImage b = GetPicture(picture).ConvertToImage();
        // The loops below take their bounds from a and index b with them, so unequal sizes must
        // leave here.
        if (!a.IsOk() || a.GetSize() != b.GetSize()) return false;
        for (int y = 0; y < a.GetHeight(); ++y) {
            for (int x = 0; x < a.GetWidth(); ++x) {
                // A picture without an alpha channel counts as opaque and can so be compared with
                // one that has the channel.
                const int alphaA = a.HasAlpha() ? a.GetAlpha(x, y) : 255;
                const int alphaB = b.HasAlpha() ? b.GetAlpha(x, y) : 255;
                if (std::abs(alphaA - alphaB) > 1) return false;
                const int channels[2][3] = {{a.GetRed(x, y), a.GetGreen(x, y), a.GetBlue(x, y)},
                                            {b.GetRed(x, y), b.GetGreen(x, y), b.GetBlue(x, y)}};
                // The products run from 0 to 65025, so 2 * 255 allows about two colour steps at
                // full opacity. Where both opacities are 0 the colours do not matter: 200 * 0 and
                // 0 * 0 are equal.
                for (int c = 0; c < 3; ++c)
                    if (std::abs(channels[0][c] * alphaA - channels[1][c] * alphaB) > 2 * 255) return false;
            }
        }
        return true;
    }
};

// Owns one frame for a scope. Destroy() only schedules the deletion of a top-level window; the
// idle pass carries it out before the next case builds its frame.
struct FrameHolder {
    Probe* frame = new Probe();
    ~FrameHolder()
    {
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    Probe* operator->() { return frame; }
};

// Events queued while idle handlers run are picked up by the next round, hence more than one.
void Pump()
{
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// The shared settings outlive a frame, so without the resets the lists of one test would reach the
// next.
struct AddressList : ::testing::Test {
    ScopedAppData appData;
    SeamRecorder seams;
    void SetUp() override { GetTvProgSettings(0) = TvProgSettings(); }
    void TearDown() override { GetTvProgSettings(0) = TvProgSettings(); }
};

wxString Fav(int i) { return wxString::Format(wxT("http://site%d.example/path"), i); }
wxString Hist(int i) { return wxString::Format(wxT("http://recent%d.example/"), i); }

}  // namespace

TEST_F(AddressList, ManyAddressesListTheFirstUpToTheBound)
{
    struct Case {
        const char* name;
        int favorites;
        int histories;
    };
    // In the second case the favourites leave 20 places, so Hist(0) to Hist(19) are listed and the
    // other 30 are not.
    const Case cases[] = {
        {"ten thousand favourites", 10000, 50},
        {"favourites, then the history up to the bound", static_cast<int>(kMaxComboItems) - 20, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TvProgSettings s;
        for (int i = 0; i < c.favorites; ++i) s.favorites.push_back(Fav(i));
        for (int i = 0; i < c.histories; ++i) s.histories.push_back(Hist(i));
        ASSERT_TRUE(WriteTvProgSettings(s));
        // Emptied after the save, so what the frame lists can only have come from the file.
        GetTvProgSettings(0) = TvProgSettings();

        FrameHolder frame;
        ASSERT_EQ(frame->m_bcbUrl->GetCount(), kMaxComboItems);
        EXPECT_EQ(frame->m_bcbUrl->GetValue(), Fav(0));
        EXPECT_TRUE(frame->IsFavorite());
        for (unsigned n : {0u, 1u, 250u, static_cast<unsigned>(kMaxComboItems) - 1}) {
            SCOPED_TRACE(n);
            const bool fav = static_cast<int>(n) < c.favorites;
            EXPECT_EQ(frame->m_bcbUrl->GetString(n), fav ? Fav(static_cast<int>(n)) : Hist(static_cast<int>(n) - c.favorites));
            EXPECT_TRUE(frame->ItemShows(n, fav ? Picture::ItemFavorite : Picture::ItemHistory));
        }
        // A favourite left out of the list is still a favourite.
        frame->m_bcbUrl->SetValue(Fav(c.favorites - 1));
        EXPECT_TRUE(frame->IsFavorite());

        // The star refills the whole list; picking an item still works after.
        frame->m_bcbUrl->SetValue(wxT("http://new.example/"));
        frame->ClickStar();
        ASSERT_EQ(frame->m_bcbUrl->GetCount(), kMaxComboItems);
        EXPECT_EQ(frame->m_bcbUrl->GetString(0), wxT("http://new.example/"));
        EXPECT_EQ(frame->m_bcbUrl->GetString(1), Fav(0));
        EXPECT_EQ(frame->m_bcbUrl->GetValue(), wxT("http://new.example/"));
        EXPECT_TRUE(frame->IsFavorite());
        // One more than was seeded: the star adds to the full stored list, not to the shortened
        // one in the box.
        EXPECT_EQ(GetTvProgSettings(0).favorites.size(), static_cast<size_t>(c.favorites) + 1);
        // Item 2 is Fav(1), as the new address moved the favourites down by one.
        frame->m_bcbUrl->SetSelection(2);
        EXPECT_EQ(frame->m_bcbUrl->GetValue(), Fav(1));
        EXPECT_TRUE(seams.messages.empty());
    }
}

TEST_F(AddressList, HistoryDropsTheOldestBeyondItsBound)
{
    HttpTestServer site;
    site.routes().Get("/plain", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>a site</body></html>", "text/html");
    });
    site.Start();
    TvProgSettings s;
    for (size_t i = 0; i < kMaxHistories + 20; ++i) s.histories.push_back(Hist(static_cast<int>(i)));
    ASSERT_TRUE(WriteTvProgSettings(s));

    FrameHolder frame;
    const wxString url = wxString::FromUTF8(site.Url("/plain"));
    frame->OpenTargetUrl(url);
    const TvProgSettings& now = GetTvProgSettings(0);
    ASSERT_EQ(now.histories.size(), kMaxHistories);
    EXPECT_EQ(now.histories.front(), url);
    // The new address takes place 0 and moves the seeds down by one, so the last place,
    // kMaxHistories - 1, holds Hist(kMaxHistories - 2).
    EXPECT_EQ(now.histories.back(), Hist(static_cast<int>(kMaxHistories) - 2));
    EXPECT_EQ(frame->m_bcbUrl->GetCount(), kMaxHistories);
    TvProgSettings file;
    // Read into a fresh object, to show that the shortened history was saved and not just held in
    // memory.
    ASSERT_TRUE(ReadTvProgSettings(file));
    EXPECT_EQ(file.histories, now.histories);
}

TEST_F(AddressList, UnreadableSettingsAreToldOnceAndNeverWritten)
{
    ASSERT_FALSE(GetLocalAppDataPath().empty());
    // The byte 0x80 is not valid UTF-8 on its own, while the Favorites line before it is sound.
    const std::string damaged = "Favorites=http://a.example/|http://b.example/\r\nHttpProxyAddress=p\x80\r\n";
    WriteFile(appData.settingsFile(), damaged);

    FrameHolder frame;
    EXPECT_EQ(frame->m_bcbUrl->GetCount(), 2u) << "what could be read is shown";
    Pump();
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_NE(seams.messages[0].text.find(wxT("設定ファイルを読み込めませんでした")), wxString::npos);
    EXPECT_NE(seams.messages[0].text.find(wxString::FromUTF8(appData.settingsFile().c_str())), wxString::npos);

    frame->m_bcbUrl->SetValue(wxT("http://c.example/"));
    frame->ClickStar();
    Pump();
    EXPECT_EQ(frame->m_bcbUrl->GetCount(), 3u) << "the change holds for this run";
    EXPECT_EQ(seams.messages.size(), 1u) << "told more than once";
    // A save would have replaced the damaged line with what little was read, so the bytes must be
    // the same.
    EXPECT_EQ(ReadFile(appData.settingsFile()), damaged);
}
