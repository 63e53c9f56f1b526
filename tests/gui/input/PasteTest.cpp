// Line breaks that reach the client's text fields: a paste into a single-line
// field keeps its first line (GTK would keep the line feed and it would end up
// raw in the settings file); the exceptions box takes one entry a line.
#include "InputSupport.h"
#include "Probes.h"

#include "app/TvMainUrlFrame.h"
#include "base/Settings.h"
#include "dialogs/TvLoginDialog.h"
#include "dialogs/TvSettingDialog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Pastes through the system clipboard, as the user's Ctrl+V does.
wxString Paste(wxTextEntry* field, const wxString& text)
{
    // SetData hands the data object over to the clipboard, so it is not deleted here. The
    // clipboard is closed again before the paste, because the field opens it for itself.
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Close();
    }
    // GTK may deliver the clipboard text after Paste() has returned, so the wait watches for a
    // value that differs from this one. A paste that leaves the field as it was looks the same as
    // one that has not arrived yet, so each case pastes something that changes the text.
    const wxString before = field->GetValue();
    field->Paste();
    WaitFor([&] { return field->GetValue() != before; });
    return field->GetValue();
}

// GetTvProgSettings(0) is one settings object shared by the whole process, so it is put back to
// its defaults on both sides of a test. Otherwise one test's proxy or favourites would leak into
// the next.
struct PasteFixture : ::testing::Test {
    ScopedAppData appData;
    SeamRecorder seams;
    void SetUp() override { GetTvProgSettings(0) = TvProgSettings(); }
    void TearDown() override { GetTvProgSettings(0) = TvProgSettings(); }
    std::string File() const { return ReadFile(appData.settingsFile()); }
};
using Pasting = PasteFixture;

TEST_F(Pasting, SingleLineFieldsKeepTheFirstLine)
{
    // The frame lives on the heap and is ended with Destroy(), while the two dialogs are locals
    // that go at the end of the test.
    FrameProbe* frame = new FrameProbe();
    frame->Show();
    LoginProbe login;
    login.Show();
    SettingsProbe settings;
    settings.PrepareDialog();
    // SetValue on a check box sends no event, so the dialog's own handlers do not run.
    // UpdateProxyControls is called by hand after the last box to bring the proxy fields in line.
    settings.m_chkUseDefaultBrowser->SetValue(false);
    settings.m_chkUseProxy->SetValue(true);
    settings.m_chkUseSameProxy->SetValue(false);
    settings.UpdateProxyControls();
    settings.Show();

    struct Case {
        const char* name;
        wxTextEntry* field;
        const wchar_t* start;
        long caret;
        const wchar_t* pasted;
        const wchar_t* kept;
    };
    const Case cases[] = {
        {"address box", frame->m_bcbUrl, L"", 0, L"http://x.example/\n", L"http://x.example/"},
        {"address box, into the text", frame->m_bcbUrl, L"http://a/", 7, L"b.\r\nc", L"http://b.a/"},
        {"user ID", login.m_txtUserID, L"", 0, L"user01\r\n", L"user01"},
        {"browser path", settings.m_txtBrowserPath, L"", 0, L"/usr/bin/firefox\n--private", L"/usr/bin/firefox"},
        {"HTTP proxy address", settings.m_txtHttpProxyAddress, L"", 0, L"proxy.example\n", L"proxy.example"},
        {"HTTP proxy port", settings.m_txtHttpProxyPort, L"", 0, L"3128\n", L"3128"},
        {"Secure proxy address", settings.m_txtHttpsProxyAddress, L"", 0, L"secure.example\rx", L"secure.example"},
        {"Secure proxy port", settings.m_txtHttpsProxyPort, L"", 0, L"8443\r\n", L"8443"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.field->ChangeValue(c.start);
        c.field->SetInsertionPoint(c.caret);
        wxTheApp->ProcessIdle();
        EXPECT_EQ(Paste(c.field, c.pasted), wxString(c.kept));
    }
    // Destroy() on a top-level window only marks it for deletion; the idle pass that follows
    // deletes it.
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

TEST_F(Pasting, PastedAddressStarredLeavesTheOtherFavouritesInTheFile)
{
    // The seed goes to the file and the settings in memory are then emptied, so the two old
    // favourites exist only on disk. The line checked below can hold them only if they were read
    // back from there.
    TvProgSettings seed;
    seed.favorites = {wxT("http://old1.example/"), wxT("http://old2.example/")};
    ASSERT_TRUE(WriteTvProgSettings(seed));
    GetTvProgSettings(0) = TvProgSettings();
    FrameProbe* frame = new FrameProbe();
    frame->Show();
    frame->m_bcbUrl->ChangeValue(wxT(""));
    Paste(frame->m_bcbUrl, wxT("http://x.example/\n"));
    frame->Send(wxEVT_BUTTON, frame->m_btnFavorite);
    frame->Destroy();
    wxTheApp->ProcessIdle();

    // The new address comes first and the old ones keep their order. Matching up to the line end
    // also shows that no line feed from the paste got between the entries.
    EXPECT_NE(File().find("Favorites=http://x.example/|http://old1.example/|http://old2.example/\r\n"),
              std::string::npos)
        << File();
    // Read back at the next start: all three are there.
    EXPECT_EQ(GetTvProgSettings(1).favorites.size(), 3u);
}

TEST_F(Pasting, ExceptionsBoxTakesOneEntryALine)
{
    // The typed text is checked twice: as the line in the file and as the list in memory. For
    // "a;b\r\nc" both the semicolon and the line break separate, which gives "a;b;c" and three
    // entries.
    struct Case {
        const char* name;
        const wchar_t* typed;
        const char* line;
        StringList entries;
    };
    const Case cases[] = {
        {"one entry a line", L"http://intra\nhttps://10.\n", "ExcludeAddress=http://intra;https://10.\r\n",
         {wxT("http://intra"), wxT("https://10.")}},
        {"lines and separators mixed", L"a;b\r\nc", "ExcludeAddress=a;b;c\r\n", {wxT("a"), wxT("b"), wxT("c")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetTvProgSettings(0) = TvProgSettings();
        SettingsProbe dialog;
        dialog.PrepareDialog();
        // ShowModal blocks, so the steps are queued first and run inside its event loop.
        dialog.CallAfter([&] {
            dialog.m_chkUseProxy->SetValue(true);
            dialog.m_chkUseSameProxy->SetValue(true);
            dialog.UpdateProxyControls();
            // With the proxy in use an address has to be given, or OK would be refused before the
            // exceptions are stored.
            dialog.m_txtHttpProxyAddress->ChangeValue(wxT("proxy.example"));
            dialog.m_txtHttpProxyPort->ChangeValue(wxT("3128"));
            dialog.m_txtExcludeAddress->ChangeValue(c.typed);
            dialog.ClickOK();
            // If OK did not close the dialog, this ends it with a result of its own, so the test
            // fails instead of hanging in ShowModal.
            if (dialog.IsModal()) dialog.EndModal(kStillOpen);
        });
        EXPECT_NE(dialog.ShowModal(), kStillOpen);
        EXPECT_NE(File().find(c.line), std::string::npos) << File();
        EXPECT_EQ(GetTvProgSettings(0).excludeAddress, c.entries);
    }
}

}  // namespace
