// The main window as a real window: the address list from the settings file,
// the star, clearing the history, go and Enter against a real HTTP server on
// loopback, and the dialogs its menu opens.
#include "app/Pictures.h"
#include "app/TvMainUrlFrame.h"
#include "base/Settings.h"
#include "support/HttpFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Runs the main window on a settings file and against an HTTP server on loopback, and checks what
// a user action does to the controls, to the file and to the recorded browser starts and messages.
// Probe turns actions into events that are handled before the call returns. Seed() has to come
// before the frame is built, because the window takes its lists from the file at its start; Line()
// reads the file back afterwards. Tests that care about the time before the list is filled, or
// about closing, handle a bare Probe instead of a FrameHolder.
class Probe : public TvMainUrlFrame {
public:
    Probe() : TvMainUrlFrame(nullptr) {}
    using TvMainUrlFrame::m_bcbUrl;
    using TvMainUrlFrame::m_btnFavorite;
    using TvMainUrlFrame::m_btnGo;
    using TvMainUrlFrame::m_mniAbout;
    using TvMainUrlFrame::m_mniClearHistory;
    using TvMainUrlFrame::m_mniConfig;

    // The event carries both the id and the control, so it suits handlers bound by id as well as
    // those that ask the event for its source.
    void Send(wxEventType type, wxWindow* control)
    {
        wxCommandEvent e(type, control->GetId());
        e.SetEventObject(control);
        control->ProcessWindowEvent(e);
    }
    void Click(wxWindow* button) { Send(wxEVT_BUTTON, button); }
    void PressEnter() { Send(wxEVT_TEXT_ENTER, m_bcbUrl); }
    // A menu item is no window and cannot process events, so the event goes to the frame with the
    // item's id.
    void Choose(wxMenuItem* item)
    {
        wxCommandEvent e(wxEVT_MENU, item->GetId());
        e.SetEventObject(this);
        ProcessWindowEvent(e);
    }
    // Replaces the whole text in one step; TypedAddressGoesOnTheEnterKey covers real key strokes.
    void Type(const wxString& text) { m_bcbUrl->SetValue(text); }
    wxString Text() const { return m_bcbUrl->GetValue(); }
    std::vector<wxString> Items() const
    {
        std::vector<wxString> items;
        for (unsigned i = 0; i < m_bcbUrl->GetCount(); ++i) items.push_back(m_bcbUrl->GetString(i));
        return items;
    }
    // Judges by the pixels on the button and not by IsFavorite(), so tests can hold the two
    // against each other. It also fails the running test when neither picture shows, since a plain
    // false would pass for the outline.
    bool ShowsFilledStar() const
    {
        wxImage shown = m_btnFavorite->GetBitmapLabel().ConvertToImage();
        wxImage filled = GetPicture(Picture::StarFilled).ConvertToImage();
        wxImage outline = GetPicture(Picture::StarOutline).ConvertToImage();
        // Compares the RGB bytes, three to a pixel, and leaves opacity out. The size check comes
        // first because std::equal reads as many bytes from b as a has.
        auto same = [](const wxImage& a, const wxImage& b) {
            return a.GetSize() == b.GetSize() &&
                   std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
        };
        EXPECT_TRUE(same(shown, filled) || same(shown, outline)) << "the star shows neither picture";
        return same(shown, filled);
    }
};

// A frame built after the settings file was written, destroyed at the end.
// The event loop turns once, as after the real start, so the list is filled.
struct FrameHolder {
    // A plain pointer, because wx deletes a top-level window itself after Destroy(); deleting it
    // here too would free it twice.
    Probe* frame;
    FrameHolder() : frame(new Probe())
    {
        frame->Show();
        wxTheApp->ProcessPendingEvents();
    }
    // Destroy() only schedules the deletion; the idle pass carries it out, so a loop over cases
    // does not pile up frames.
    ~FrameHolder() { frame->Destroy(); wxTheApp->ProcessIdle(); }
    Probe* operator->() { return frame; }
};

// A target site that is no service site, and one that fails.
class TargetSite {
public:
    // The routes are set before Start(), so no request can meet a server that lacks them.
    TargetSite()
    {
        server_.routes().Get("/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>just a site</body></html>", "text/html");
        });
        // The connection works and only the status fails, which is the case
        // FailedTransitionLeavesHistoryAlone needs.
        server_.routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        server_.Start();
    }
    wxString Url(const char* path) const { return wxString::FromUTF8(server_.Url(path)); }

private:
    HttpTestServer server_;
};

// The settings are reset on both sides of a test because they live longer than a frame and would
// carry its lists over.
struct MainWindow : ::testing::Test {
    ScopedAppData appData;
    SeamRecorder seams;
    void SetUp() override { GetTvProgSettings(0) = TvProgSettings(); }
    void TearDown() override { GetTvProgSettings(0) = TvProgSettings(); }
    // Takes both lists as text parted by "|". The shared settings are emptied after the save, so
    // the next frame must load from disk. A failed ASSERT_TRUE leaves only this method, and the
    // calling test runs on.
    void Seed(const std::string& favorites, const std::string& histories)
    {
        TvProgSettings s;
        SplitString(wxString::FromUTF8(favorites), wxT("|"), s.favorites);
        SplitString(wxString::FromUTF8(histories), wxT("|"), s.histories);
        ASSERT_TRUE(WriteTvProgSettings(s));
        GetTvProgSettings(0) = TvProgSettings();
    }
    // Gives the text between "key=" and the line end. With "Histories=a" at the start of the file,
    // at is 0 and end is 11, so 11 - 0 - 9 - 1 = 1 character is taken. A missing key gives "<no
    // line>", which tells it from a line that is there but empty.
    std::string Line(const std::string& key) const
    {
        std::string file = ReadFile(appData.settingsFile());
        size_t at = file.find(key + "=");
        if (at == std::string::npos) return "<no line>";
        size_t end = file.find("\r\n", at);
        return file.substr(at + key.size() + 1, end - at - key.size() - 1);
    }
};

// Opening for reading creates nothing, so the check itself cannot upset a test that expects no
// file.
bool FileThere(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// ---- start-up -------------------------------------------------------------

TEST_F(MainWindow, StartsWithTheFirstListedAddress)
{
    struct Case {
        const char* name;
        // Tells a missing file from one with empty lists: both leave the box empty, but only the
        // second may exist at the end.
        bool seed;
        const char* favorites;
        const char* histories;
        const wchar_t* text;
        std::vector<const wchar_t*> items;
        bool filled;
    };
    const Case cases[] = {
        {"no settings file", false, "", "", L"", {}, false},
        {"empty lists", true, "", "", L"", {}, false},
        {"favourites first", true, "https://fav.example/|https://two.example/", "https://recent.example/",
         L"https://fav.example/", {L"https://fav.example/", L"https://two.example/", L"https://recent.example/"}, true},
        {"history only", true, "", "https://recent.example/|https://older.example/", L"https://recent.example/",
         {L"https://recent.example/", L"https://older.example/"}, false},
        {"favourite also in history is listed twice", true, "https://both.example/", "https://both.example/",
         L"https://both.example/", {L"https://both.example/", L"https://both.example/"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one data folder. With the last case's file removed, c.seed alone decides
        // whether there is one.
        std::remove(appData.settingsFile().c_str());
        if (c.seed) Seed(c.favorites, c.histories);
        FrameHolder frame;
        EXPECT_EQ(frame->Text(), c.text);
        // Turned into wxString so that the comparison goes by text; the wide pointers would be
        // compared by address.
        std::vector<wxString> expected(c.items.begin(), c.items.end());
        EXPECT_EQ(frame->Items(), expected);
        EXPECT_EQ(frame->IsFavorite(), c.filled);
        EXPECT_EQ(frame->ShowsFilledStar(), c.filled);
        // Starting writes nothing.
        EXPECT_EQ(FileThere(appData.settingsFile()), c.seed);
    }
}

// The box shows its first address as soon as the window is built; the list
// follows once the loop turns and leaves alone what the user did before it.
TEST_F(MainWindow, TheListFollowsTheWindowAndKeepsWhatChangedBefore)
{
    struct Case {
        const char* name;
        // Runs after Show() but before the loop turns, while the box has its text and the list is
        // still to come.
        std::function<void(Probe&)> before;
        std::vector<const wchar_t*> items;
        const wchar_t* text;
        int selection;
    };
    const Case cases[] = {
        {"nothing done: the first item is chosen", [](Probe&) {},
         {L"https://fav.example/", L"https://recent.example/"}, L"https://fav.example/", 0},
        {"typed over: the text stays and nothing is chosen", [](Probe& f) { f.Type(wxT("https://typed.example/")); },
         {L"https://fav.example/", L"https://recent.example/"}, L"https://typed.example/", wxNOT_FOUND},
        {"starred: the star's list stands",
         [](Probe& f) {
             f.Type(wxT("https://new.example/"));
             f.Click(f.m_btnFavorite);
         },
         {L"https://new.example/", L"https://fav.example/", L"https://recent.example/"}, L"https://new.example/",
         wxNOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seed("https://fav.example/", "https://recent.example/");
        // No FrameHolder here: its constructor turns the loop and would fill the list before the
        // case's own step could run.
        Probe* frame = new Probe();
        frame->Show();
        EXPECT_EQ(frame->Text(), wxT("https://fav.example/"));
        EXPECT_TRUE(frame->ShowsFilledStar());
        c.before(*frame);
        wxTheApp->ProcessPendingEvents();
        std::vector<wxString> expected(c.items.begin(), c.items.end());
        EXPECT_EQ(frame->Items(), expected);
        EXPECT_EQ(frame->Text(), c.text);
        // In the starred case the text equals item 0 and still nothing is selected, as the text
        // was kept and not taken from the list.
        EXPECT_EQ(frame->m_bcbUrl->GetSelection(), c.selection);
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
}

// The box stretches with the window: a long address in the list must not make
// the window (or its least size) wider than it was designed, let alone the screen.
TEST_F(MainWindow, ALongAddressKeepsTheWindowItsWidth)
{
    // This makes 21 + 400 = 421 characters, far more than a box in a window 581 pixels wide can
    // show at a normal text size.
    const std::string longAddress = "https://long.example/" + std::string(400, 'a');
    Seed(longAddress, "https://recent.example/|" + longAddress);
    FrameHolder frame;
    // Lets any layout that the filling set off take place before the sizes are read.
    wxTheApp->ProcessIdle();
    // The long address counts twice, as favourite and as history, with the recent one between. The
    // check also shows that the list was filled; an empty one would say nothing about the width.
    ASSERT_EQ(frame->Items().size(), 3u);
    EXPECT_EQ(frame->GetClientSize().x, 581);
    // Strictly less, so the user can still make the window narrower than it starts.
    EXPECT_LT(frame->GetMinClientSize().x, 581);
    EXPECT_LE(frame->GetSizer()->GetMinSize().x, 581);
}

TEST_F(MainWindow, LayoutTitleAndLimit)
{
    FrameHolder frame;
    EXPECT_EQ(frame->GetTitle(), wxT("Tolvane Windows Client"));
    EXPECT_EQ(frame->GetSize(), wxSize(581, 75));
    EXPECT_FALSE(frame->HasFlag(wxMINIMIZE_BOX));
    EXPECT_FALSE(frame->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_TRUE(frame->HasFlag(wxRESIZE_BORDER));
    ASSERT_EQ(frame->GetIcons().GetIconCount(), 1u);
    EXPECT_EQ(frame->GetIcons().GetIconByIndex(0).GetWidth(), 64);
}

TEST_F(MainWindow, EmptyBoxDoesNothing)
{
    FrameHolder frame;
    frame->Click(frame->m_btnGo);
    frame->PressEnter();
    frame->Click(frame->m_btnFavorite);
    // Nothing was seeded, so a file found now could only come from the start or one of the three
    // actions.
    EXPECT_FALSE(FileThere(appData.settingsFile()));
    EXPECT_TRUE(seams.browserStarts.empty());
    EXPECT_TRUE(seams.messages.empty());
    EXPECT_TRUE(frame->Items().empty());
}

// ---- favourites -----------------------------------------------------------

TEST_F(MainWindow, StarTwiceAddsThenRemoves)
{
    Seed("https://old.example/", "https://recent.example/");
    FrameHolder frame;
    frame->Type(wxT("https://new.example/"));
    EXPECT_FALSE(frame->IsFavorite());
    EXPECT_FALSE(frame->ShowsFilledStar());

    frame->Click(frame->m_btnFavorite);
    // A new favourite goes to the front of the list, not to its end.
    EXPECT_EQ(Line("Favorites"), "https://new.example/|https://old.example/");
    EXPECT_TRUE(frame->IsFavorite());
    EXPECT_TRUE(frame->ShowsFilledStar());
    EXPECT_EQ(frame->Text(), wxT("https://new.example/"));
    // Two favourites and the one history entry.
    EXPECT_EQ(frame->Items().size(), 3u);

    // The star acts on the text in the box. The first click left that text in place, so this one
    // finds it among the favourites and takes it out.
    frame->Click(frame->m_btnFavorite);
    EXPECT_EQ(Line("Favorites"), "https://old.example/");
    EXPECT_EQ(Line("Histories"), "https://recent.example/");
    EXPECT_FALSE(frame->IsFavorite());
    EXPECT_FALSE(frame->ShowsFilledStar());
    EXPECT_EQ(frame->Items().size(), 2u);
}

TEST_F(MainWindow, StarIsCaseSensitive)
{
    Seed("https://Example.com/", "");
    FrameHolder frame;
    EXPECT_TRUE(frame->ShowsFilledStar());
    // Differs only in the capital E. Host names ignore case, but favourites are matched as plain
    // text, so the star adds a second entry instead of removing the first.
    frame->Type(wxT("https://example.com/"));
    EXPECT_FALSE(frame->IsFavorite());
    EXPECT_FALSE(frame->ShowsFilledStar());
    frame->Click(frame->m_btnFavorite);
    EXPECT_EQ(Line("Favorites"), "https://example.com/|https://Example.com/");
    EXPECT_TRUE(frame->ShowsFilledStar());
}

TEST_F(MainWindow, RemovingAFavouriteTakesOnlyTheFirstCopy)
{
    Seed("https://dup.example/|https://x.example/|https://dup.example/", "");
    FrameHolder frame;
    ASSERT_TRUE(frame->IsFavorite());
    // The box starts with the first favourite, so the star removes the copy at place 0; the one at
    // place 2 stays, and the order of the rest with it.
    frame->Click(frame->m_btnFavorite);
    EXPECT_EQ(Line("Favorites"), "https://x.example/|https://dup.example/");
    // The text is still a favourite through its second copy.
    EXPECT_TRUE(frame->IsFavorite());
}

// ---- history --------------------------------------------------------------

TEST_F(MainWindow, ClearHistoryKeepsFavouritesAndText)
{
    Seed("https://fav.example/", "https://a.example/|https://b.example/");
    FrameHolder frame;
    // The text is one of the history entries about to go, which shows that losing its list item
    // does not empty the box.
    frame->Type(wxT("https://a.example/"));
    frame->Choose(frame->m_mniClearHistory);
    // The line is still written, with nothing after the equals sign; a missing one would read "<no
    // line>".
    EXPECT_EQ(Line("Histories"), "");
    EXPECT_EQ(Line("Favorites"), "https://fav.example/");
    EXPECT_EQ(frame->Text(), wxT("https://a.example/"));
    std::vector<wxString> expected = {wxT("https://fav.example/")};
    EXPECT_EQ(frame->Items(), expected);
}

TEST_F(MainWindow, GoRecordsOpenedAddresses)
{
    TargetSite site;
    const wxString plain = site.Url("/plain");
    // The address sits in the middle, so a move to either end would show in the file.
    Seed("", "https://first.example/|" + std::string(plain.utf8_str()) + "|https://last.example/");
    FrameHolder frame;

    // An address already in the history keeps its place.
    frame->Type(plain);
    frame->Click(frame->m_btnGo);
    ASSERT_EQ(seams.browserStarts.size(), 1u);
    EXPECT_EQ(seams.browserStarts[0].second, plain);
    EXPECT_EQ(Line("Histories"), "https://first.example/|" + std::string(plain.utf8_str()) + "|https://last.example/");

    // A new one (here with a query, exactly as typed) becomes the first; Enter goes like the button.
    const wxString fresh = plain + wxT("?q=1");
    // The same page under another text is a new entry, since the query counts when addresses are
    // matched.
    frame->Type(fresh);
    frame->PressEnter();
    ASSERT_EQ(seams.browserStarts.size(), 2u);
    EXPECT_EQ(seams.browserStarts[1].second, fresh);
    EXPECT_EQ(Line("Histories"), std::string(fresh.utf8_str()) + "|https://first.example/|" +
                                     std::string(plain.utf8_str()) + "|https://last.example/");
    EXPECT_EQ(frame->Items().front(), fresh);
    EXPECT_EQ(frame->Text(), fresh);
}

TEST_F(MainWindow, TypedAddressGoesOnTheEnterKey)
{
    TargetSite site;
    FrameHolder frame;
    const wxString url = site.Url("/plain");
    frame->m_bcbUrl->SetFocus();
    // Simulated keys go to the window that has the focus, so the focus change is handled before
    // any are sent.
    wxYield();
    wxUIActionSimulator sim;
    sim.Text(url.utf8_str());
    sim.Char(WXK_RETURN);
    // The keys travel through the X server; wait for their effect, not for a time.
    for (int i = 0; i < 5000 && seams.browserStarts.empty(); ++i) {
        // Up to 5000 rounds with a sleep of 1 ms each: a failure ends after some five seconds or
        // more, a success as soon as the browser start is recorded.
        wxYield();
        wxMilliSleep(1);
    }
    // On failure the box's text is printed, which tells keys that never arrived from an Enter that
    // had no effect.
    ASSERT_EQ(seams.browserStarts.size(), 1u) << frame->Text();
    EXPECT_EQ(seams.browserStarts[0].second, url);
    EXPECT_EQ(Line("Histories"), std::string(url.utf8_str()));
    EXPECT_FALSE(frame->IsFavorite());
}

TEST_F(MainWindow, FailedTransitionLeavesHistoryAlone)
{
    TargetSite site;
    Seed("", "https://kept.example/");
    FrameHolder frame;
    frame->Type(site.Url("/missing"));
    frame->Click(frame->m_btnGo);
    EXPECT_EQ(seams.messages.size(), 1u);  // the transition explains the status itself
    EXPECT_TRUE(seams.browserStarts.empty());
    EXPECT_EQ(Line("Histories"), "https://kept.example/");
    // The failed address must be missing from the box as well as from the file.
    EXPECT_EQ(frame->Items().size(), 1u);
}

TEST_F(MainWindow, PickingAnItemDoesNotGo)
{
    TargetSite site;
    Seed("", "https://recent.example/|" + std::string(site.Url("/plain").utf8_str()));
    FrameHolder frame;
    // SetSelection() raises no event in wx, so the one a user's pick would cause is sent by hand
    // on the next line.
    frame->m_bcbUrl->SetSelection(1);
    frame->Send(wxEVT_COMBOBOX, frame->m_bcbUrl);
    EXPECT_EQ(frame->Text(), site.Url("/plain"));
    EXPECT_TRUE(seams.browserStarts.empty());
    EXPECT_EQ(Line("Histories"), "https://recent.example/|" + std::string(site.Url("/plain").utf8_str()));
}

// ---- menu -----------------------------------------------------------------

// Runs `inside` once the modal dialog the menu opened is up, then closes it.
wxDialog* RunMenuDialog(Probe& frame, wxMenuItem* item, const std::function<void(wxDialog&)>& inside)
{
    wxDialog* seen = nullptr;
    // Queued before Choose(), because the menu handler blocks while its dialog is modal; the
    // lambda then runs inside that dialog's loop. Choose() has not returned at that point, so the
    // locals captured by reference are still alive.
    frame.CallAfter([&] {
        // The main frame is in this list too, so the cast and IsModal() pick out the dialog.
        for (wxWindow* w : wxTopLevelWindows) {
            auto* d = dynamic_cast<wxDialog*>(w);
            if (d != nullptr && d->IsModal()) seen = d;
        }
        // With no dialog up there is nothing to close, and the null result makes the caller's
        // check fail.
        if (seen == nullptr) return;
        inside(*seen);
        // The callback may have closed the dialog already, and EndModal() is only valid while it
        // is modal.
        if (seen->IsModal()) seen->EndModal(wxID_CANCEL);
    });
    frame.Choose(item);
    // Says only that a dialog was seen. It has closed by now and may be destroyed, so callers
    // compare the pointer with null and do no more; what they need from the dialog they copy
    // inside the callback.
    return seen;
}

TEST_F(MainWindow, MenuOpensSettingsAndAbout)
{
    FrameHolder frame;
    wxString title;
    EXPECT_NE(RunMenuDialog(*frame.frame, frame->m_mniConfig, [&](wxDialog& d) { title = d.GetTitle(); }), nullptr);
    EXPECT_EQ(title, wxT("設定"));
    EXPECT_NE(RunMenuDialog(*frame.frame, frame->m_mniAbout, [&](wxDialog& d) { title = d.GetTitle(); }), nullptr);
    EXPECT_EQ(title, wxT("About..."));
    // Nothing was changed, so nothing was written.
    EXPECT_FALSE(FileThere(appData.settingsFile()));
}

}  // namespace

// ---- closing ----------------------------------------------------------------

// A change the settings file's lock kept back is saved when the window closes,
// once the lock is free; when it is still held the user is told the change is
// lost. Without a change kept back, closing writes nothing.
TEST_F(MainWindow, ClosingSavesAChangeTheLockKeptBackOrSaysItIsLost)
{
    const std::string lost = "設定ファイルは別のクライアントが使用中のため、設定の変更を保存できませんでした。";
    struct Case {
        const char* name;
        bool changeKeptBack;
        bool lockFreeAtClose;
        std::string favorites;           // the file's line after the close
        std::vector<std::string> atClose;  // boxes the close shows
    };
    const Case cases[] = {
        {"nothing kept back", false, true, "https://kept.example/", {}},
        {"kept back, the lock free again", true, true, "https://waited.example/|https://kept.example/", {}},
        {"kept back, the lock still held", true, false, "https://kept.example/", {lost}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seed("https://kept.example/", "");
        const std::string file = appData.settingsFile();
        // Not held by a FrameHolder, because here the close is what ends the frame.
        Probe* frame = new Probe();
        frame->Show();
        wxTheApp->ProcessPendingEvents();

        // Another program holds the file's lock past the client's wait.
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // A flock() lock belongs to one opening of the file, not to the process, so it can keep
        // the client out although the test and the client run in the same process.
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        if (c.changeKeptBack) {
            frame->Type(wxT("https://waited.example/"));
            frame->Click(frame->m_btnFavorite);
            // The click changed the settings in memory, but the lock kept the file as it was.
            ASSERT_EQ(Line("Favorites"), "https://kept.example/");
        }
        // Closing the only descriptor of this opening also gives up its lock.
        if (c.lockFreeAtClose) close(fd);
        const std::string before = ReadFile(file);
        // Drops whatever the click reported, so that only boxes shown by the close are counted.
        seams.messages.clear();

        frame->Close();
        wxTheApp->ProcessIdle();

        // Held until the close is over, and released before the next case's Seed() writes the same
        // file.
        if (!c.lockFreeAtClose) close(fd);
        EXPECT_EQ(Line("Favorites"), c.favorites);
        if (!c.changeKeptBack) {
            EXPECT_EQ(ReadFile(file), before);
        }
        std::vector<std::string> shown;
        // Cut to the length of the expected sentence, so words after it do not matter. Both
        // lengths are in UTF-8 bytes; a shorter message is taken whole and then differs.
        for (const auto& m : seams.messages) shown.push_back(m.text.utf8_string().substr(0, lost.size()));
        EXPECT_EQ(shown, c.atClose);
        // Said once, and nothing promises a later save.
        for (const auto& m : seams.messages) EXPECT_FALSE(m.text.Contains(wxT("次に保存"))) << m.text;
    }
}
