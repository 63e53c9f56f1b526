// The settings dialog as a real window: loading, the enabling rules, the
// validation message, storing into the record and the settings file.
#include "base/Settings.h"
#include "dialogs/TvSettingDialog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdio>
#include <functional>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Reaches the controls the way a user would: by clicking and typing.
class Probe : public TvSettingDialog {
public:
    // The using lines below republish the dialog's inherited controls, so the tests can read and
    // drive them directly on a Probe.
    explicit Probe(wxWindow* parent = nullptr) : TvSettingDialog(parent) {}
    using TvSettingDialog::m_btnCancel;
    using TvSettingDialog::m_btnClearBrowserPath;
    using TvSettingDialog::m_btnOK;
    using TvSettingDialog::m_btnReferBrowserPath;
    using TvSettingDialog::m_chkUseDefaultBrowser;
    using TvSettingDialog::m_chkUseProxy;
    using TvSettingDialog::m_chkUseSameProxy;
    using TvSettingDialog::m_stDesktopProxy;
    using TvSettingDialog::m_txtBrowserPath;
    using TvSettingDialog::m_txtExcludeAddress;
    using TvSettingDialog::m_txtHttpProxyAddress;
    using TvSettingDialog::m_txtHttpProxyPort;
    using TvSettingDialog::m_txtHttpsProxyAddress;
    using TvSettingDialog::m_txtHttpsProxyPort;

    // Builds the event and processes it on the spot, so the dialog's handler has finished when
    // this returns. Nothing here looks at whether the button is enabled; a test that cares must
    // check that itself.
    static void Click(wxButton* button)
    {
        wxCommandEvent e(wxEVT_BUTTON, button->GetId());
        e.SetEventObject(button);
        button->ProcessWindowEvent(e);
    }
    // wxCheckBox::SetValue sends no event, so the one a real click would cause is sent by hand.
    // The value is set first because a handler may read the box rather than the event.
    static void Tick(wxCheckBox* box, bool on)
    {
        box->SetValue(on);
        wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
        e.SetEventObject(box);
        // Keeps the event's own IsChecked() in agreement with the box.
        e.SetInt(on ? 1 : 0);
        box->ProcessWindowEvent(e);
    }
};

// Shows the dialog modally, runs the user's steps inside the modal loop and
// reports whether the dialog was still open after them.
bool RunModal(Probe& dialog, const std::function<void()>& steps)
{
    bool stillOpen = false;
    // ShowModal blocks until the dialog ends, so the steps are queued beforehand and run from its
    // event loop. Capturing locals by reference works because this function waits in ShowModal
    // while the steps run.
    dialog.CallAfter([&] {
        steps();
        // IsModal turns false as soon as a handler has called EndModal, even though ShowModal has
        // not returned yet. True therefore means that the steps left the dialog open.
        stillOpen = dialog.IsModal();
        // Without this, a dialog that refused the input would keep ShowModal waiting and hang the
        // test.
        if (stillOpen) dialog.EndModal(wxID_ABORT);
    });
    dialog.ShowModal();
    return stillOpen;
}

// Hands out a reference to the shared record, so assigning to it before PrepareDialog decides what
// the dialog loads, and reading it after OK shows what was stored.
TvProgSettings& Record() { return GetTvProgSettings(0); }

// Lays out every window of the dialog again, as a resize would (the dialog's
// own Layout() leaves a panel alone whose size stays the same), and lets GTK
// place the widgets, so that the positions read are those on the screen.
void LayOutAgain(wxWindow* dialog)
{
    // A std::function rather than auto, since the lambda has to call itself for the children.
    // Parents are laid out before their children, which need the parent's new size first.
    std::function<void(wxWindow*)> layOut = [&](wxWindow* window) {
        window->Layout();
        for (wxWindow* child : window->GetChildren()) layOut(child);
    };
    layOut(dialog);
    // GTK assigns widget positions while its events are handled, so one pass may be too early. Ten
    // rounds with 10 ms pauses give it roughly 100 ms.
    for (int i = 0; i < 10; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
}

// State shared by the tests below: the settings location, the recorder for messages and file
// dialogs, and the record. The record outlives a single test, so it is reset both before and
// after; otherwise one test's proxy values would be loaded by the next dialog.
struct Fixture : ::testing::Test {
    ScopedAppData appData;
    SeamRecorder seams;
    void SetUp() override { Record() = TvProgSettings(); }
    void TearDown() override { Record() = TvProgSettings(); }
    // Reads the file anew on each call, so a test must call it after the save it wants to look at.
    std::string File() const { return ReadFile(appData.settingsFile()); }
    bool FileExists() const { return wxFileExists(wxString::FromUTF8(appData.settingsFile())); }
};

using SettingDialog = Fixture;

// ---- loading and enabling -------------------------------------------------

struct LoadCase {
    const char* name;
    TvProgSettings record;
    // From here on the members are expectations about the controls, not input; only the record
    // above is loaded.
    bool useDefault;
    const wchar_t* path;
    bool proxy, same;
    const wchar_t* httpAddress;
    const wchar_t* httpsPort;
    const wchar_t* exclude;
    // One flag stands for a group of controls: pathEnabled for the path and its two buttons,
    // httpEnabled for the HTTP address and port, the same-proxy box and the exceptions,
    // httpsEnabled for the Secure address and port.
    bool pathEnabled, httpEnabled, httpsEnabled;
};

// Fills both proxies and the exceptions whatever the flags say, so a case can tell a value that is
// hidden from one that was not there.
TvProgSettings MakeRecord(const wchar_t* browser, bool proxy, bool same)
{
    TvProgSettings s;
    s.defaultBrowserPath = browser;
    s.useProxySettings = proxy;
    s.useSameProxyAddress = same;
    s.httpProxyAddress = wxT("proxy.example");
    s.httpProxyPort = wxT("8080");
    s.httpsProxyAddress = wxT("secure.example");
    s.httpsProxyPort = wxT("8443");
    s.excludeAddress = {wxT("http://a"), wxT("https://b")};
    return s;
}

TEST_F(SettingDialog, LoadsRecordAndEnablesFields)
{
    // An empty browser path is what ticks the default-browser box. With one proxy for all, the
    // Secure port still shows 8443 but is disabled; with the proxy off, even a stored same-proxy
    // flag of true is shown as unticked.
    const LoadCase cases[] = {
        {"defaults", TvProgSettings(), true, L"", false, false, L"", L"", L"", false, false, false},
        {"own browser, proxy for each protocol", MakeRecord(L"/usr/bin/firefox", true, false), false,
         L"/usr/bin/firefox", true, false, L"proxy.example", L"8443", L"http://a;https://b", true, true, true},
        {"one proxy for all", MakeRecord(L"", true, true), true, L"", true, true, L"proxy.example", L"8443",
         L"http://a;https://b", false, true, false},
        // Stored proxy values of a switched-off proxy are not shown.
        {"proxy off", MakeRecord(L"", false, true), true, L"", false, false, L"", L"", L"", false, false, false},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before PrepareDialog, which fills the controls from the record.
        Record() = c.record;
        Probe dialog;
        ASSERT_TRUE(dialog.PrepareDialog());
        EXPECT_EQ(dialog.m_chkUseDefaultBrowser->GetValue(), c.useDefault);
        EXPECT_EQ(dialog.m_txtBrowserPath->GetValue(), c.path);
        EXPECT_EQ(dialog.m_chkUseProxy->GetValue(), c.proxy);
        EXPECT_EQ(dialog.m_chkUseSameProxy->GetValue(), c.same);
        EXPECT_EQ(dialog.m_txtHttpProxyAddress->GetValue(), c.httpAddress);
        EXPECT_EQ(dialog.m_txtHttpsProxyPort->GetValue(), c.httpsPort);
        EXPECT_EQ(dialog.m_txtExcludeAddress->GetValue(), c.exclude);
        EXPECT_EQ(dialog.m_txtBrowserPath->IsEnabled(), c.pathEnabled);
        EXPECT_EQ(dialog.m_btnReferBrowserPath->IsEnabled(), c.pathEnabled);
        EXPECT_EQ(dialog.m_btnClearBrowserPath->IsEnabled(), c.pathEnabled);
        EXPECT_EQ(dialog.m_txtHttpProxyAddress->IsEnabled(), c.httpEnabled);
        EXPECT_EQ(dialog.m_txtHttpProxyPort->IsEnabled(), c.httpEnabled);
        EXPECT_EQ(dialog.m_chkUseSameProxy->IsEnabled(), c.httpEnabled);
        EXPECT_EQ(dialog.m_txtExcludeAddress->IsEnabled(), c.httpEnabled);
        EXPECT_EQ(dialog.m_txtHttpsProxyAddress->IsEnabled(), c.httpsEnabled);
        EXPECT_EQ(dialog.m_txtHttpsProxyPort->IsEnabled(), c.httpsEnabled);
        dialog.Destroy();
    }
}

TEST_F(SettingDialog, TitleAndDesignSize)
{
    Probe dialog;
    dialog.PrepareDialog();
    EXPECT_EQ(dialog.GetTitle(), wxT("設定"));
    EXPECT_EQ(dialog.GetSize(), wxSize(500, 570));
    dialog.Destroy();
}

TEST_F(SettingDialog, CheckBoxesFollowEachOther)
{
    Probe dialog;
    dialog.PrepareDialog();
    // Turning the proxy on also proposes one proxy for all protocols.
    Probe::Tick(dialog.m_chkUseProxy, true);
    EXPECT_TRUE(dialog.m_chkUseSameProxy->GetValue());
    EXPECT_TRUE(dialog.m_txtHttpProxyAddress->IsEnabled());
    EXPECT_FALSE(dialog.m_txtHttpsProxyAddress->IsEnabled());
    // The Secure fields open only while the proxy is on and the same-proxy box is off.
    Probe::Tick(dialog.m_chkUseSameProxy, false);
    EXPECT_TRUE(dialog.m_txtHttpsProxyAddress->IsEnabled());
    EXPECT_TRUE(dialog.m_txtHttpsProxyPort->IsEnabled());
    // Switching the proxy off also unticks the same-proxy box, which was already off here, and
    // closes both pairs of fields.
    Probe::Tick(dialog.m_chkUseProxy, false);
    EXPECT_FALSE(dialog.m_chkUseSameProxy->GetValue());
    EXPECT_FALSE(dialog.m_txtHttpProxyAddress->IsEnabled());
    EXPECT_FALSE(dialog.m_txtHttpsProxyAddress->IsEnabled());

    Probe::Tick(dialog.m_chkUseDefaultBrowser, false);
    EXPECT_TRUE(dialog.m_txtBrowserPath->IsEnabled());
    EXPECT_TRUE(dialog.m_btnReferBrowserPath->IsEnabled());
    Probe::Tick(dialog.m_chkUseDefaultBrowser, true);
    EXPECT_FALSE(dialog.m_btnClearBrowserPath->IsEnabled());
    dialog.Destroy();
}

TEST_F(SettingDialog, DesktopProxyNoteShowsWhileTheOwnProxyIsOffAndMovesNothing)
{
    // Both starting states are tried because the note may begin hidden or shown, and the layout
    // must come out the same either way.
    for (bool proxyAtStart : {false, true}) {
        SCOPED_TRACE(proxyAtStart ? "proxy on at the start" : "proxy off at the start");
        Record().useProxySettings = proxyAtStart;
        Record().httpProxyAddress = wxT("proxy.example");
        Record().httpProxyPort = wxT("8080");
        Probe dialog;
        dialog.PrepareDialog();
        dialog.Show();
        LayOutAgain(&dialog);
        EXPECT_EQ(dialog.m_stDesktopProxy->GetLabelText(), wxT("利用しないときは、デスクトップのプロキシ設定に従います。"));
        EXPECT_EQ(dialog.m_stDesktopProxy->IsShown(), !proxyAtStart);
        // Taken before any toggling, as the positions that each later layout is compared with.
        const wxRect same = dialog.m_chkUseSameProxy->GetScreenRect();
        const wxRect exclude = dialog.m_txtExcludeAddress->GetScreenRect();
        // Goes to the opposite state first and then back, so the note is both shown and hidden in
        // each round. Starting with the proxy off, the box is ticked and then unticked.
        for (bool on : {!proxyAtStart, proxyAtStart}) {
            Probe::Tick(dialog.m_chkUseProxy, on);
            LayOutAgain(&dialog);
            EXPECT_EQ(dialog.m_stDesktopProxy->IsShown(), !on);
            EXPECT_EQ(dialog.m_chkUseSameProxy->GetScreenRect(), same) << "the controls below moved";
            EXPECT_EQ(dialog.m_txtExcludeAddress->GetScreenRect(), exclude);
        }
        // The note stands inside the proxy group, clear of the check box above it.
        const wxRect note = dialog.m_stDesktopProxy->GetScreenRect();
        // The bottom of a wxRect is its last row, top + height - 1: a box at 100 with height 20
        // ends at 119. Equality therefore allows an overlap of one row at most.
        EXPECT_GE(note.GetTop(), dialog.m_chkUseProxy->GetScreenRect().GetBottom());
        EXPECT_LE(note.GetBottom(), same.GetTop());
        dialog.Destroy();
    }
}

// ---- validation -----------------------------------------------------------

struct Input {
    // The defaults describe a user who changes nothing, so a case written as {} means default
    // browser and no proxy.
    bool useDefault = true;
    const wchar_t* path = L"";
    bool proxy = false;
    bool same = false;
    const wchar_t* fields[4] = {L"", L"", L"", L""};  // HTTP address, port, Secure address, port
};

// Fills the dialog in an order that respects its own handlers. SetValue bypasses the key filter of
// the port fields, which is how texts such as -1 get in, and it also works on disabled fields.
void Enter(Probe& dialog, const Input& in)
{
    Probe::Tick(dialog.m_chkUseDefaultBrowser, in.useDefault);
    dialog.m_txtBrowserPath->SetValue(in.path);
    Probe::Tick(dialog.m_chkUseProxy, in.proxy);
    // Must follow the proxy box, because ticking that one sets the same-proxy box to true and
    // would overwrite the case's choice. With the proxy off, the box is disabled and stays
    // unticked.
    if (in.proxy) Probe::Tick(dialog.m_chkUseSameProxy, in.same);
    wxTextCtrl* fields[4] = {dialog.m_txtHttpProxyAddress, dialog.m_txtHttpProxyPort, dialog.m_txtHttpsProxyAddress,
                             dialog.m_txtHttpsProxyPort};
    // Written whether or not the fields are enabled, so a case can leave text behind in the Secure
    // fields while one proxy serves all.
    for (int i = 0; i < 4; ++i) fields[i]->SetValue(in.fields[i]);
}

struct ValidateCase {
    const char* name;
    Input input;
    std::vector<const wchar_t*> lines;  // empty: accepted
};

TEST_F(SettingDialog, RequiredFieldsAreReportedInOrder)
{
    const wchar_t* kPath = L"起動するブラウザの実行ファイルパスを指定して下さい。";
    const wchar_t* kHttpAddress = L"HTTPの使用するプロキシのアドレスを指定して下さい。";
    const wchar_t* kHttpPort = L"HTTPのポートを指定して下さい。";
    const wchar_t* kSecureAddress = L"Secureの使用するプロキシのアドレスを指定して下さい。";
    const wchar_t* kSecurePort = L"Secureのポートを指定して下さい。";
    // The expected lines follow the order of the dialog: browser path, HTTP address and port, then
    // Secure address and port. Fields that the chosen boxes make irrelevant are not reported.
    const ValidateCase cases[] = {
        {"default browser, no proxy", {}, {}},
        {"own browser without path", {false, L"", false, false, {}}, {kPath}},
        // Any program that exists stands for the browser.
        {"own browser with path", {false, L"/bin/sh", false, false, {}}, {}},
        {"proxy, all four empty", {true, L"", true, false, {}}, {kHttpAddress, kHttpPort, kSecureAddress, kSecurePort}},
        {"proxy, ports missing", {true, L"", true, false, {L"h", L"", L"s", L""}}, {kHttpPort, kSecurePort}},
        {"same proxy needs HTTP only", {true, L"", true, true, {L"h", L"80", L"", L""}}, {}},
        {"same proxy without HTTP port", {true, L"", true, true, {L"h", L"", L"", L""}}, {kHttpPort}},
        {"everything missing", {false, L"", true, false, {}}, {kPath, kHttpAddress, kHttpPort, kSecureAddress, kSecurePort}},
        // Only emptiness counts.
        {"odd port texts", {true, L"", true, false, {L"h", L"-1", L"s", L"99999"}}, {}},
    };
    for (const ValidateCase& c : cases) {
        SCOPED_TRACE(c.name);
        Record() = TvProgSettings();
        // An accepted case leaves a file behind, which would make the next refused case look as if
        // it had saved.
        std::remove(appData.settingsFile().c_str());
        // The recorder lives as long as the test, so without clearing, the count of one below
        // would include earlier cases.
        seams.messages.clear();
        Probe dialog;
        dialog.PrepareDialog();
        bool stillOpen = RunModal(dialog, [&] {
            Enter(dialog, c.input);
            Probe::Click(dialog.m_btnOK);
        });
        // Accepted input has three signs together: no message, the dialog closed by itself, and
        // the file written.
        if (c.lines.empty()) {
            EXPECT_TRUE(seams.messages.empty());
            EXPECT_FALSE(stillOpen);
            EXPECT_TRUE(FileExists());
        } else {
            wxString expected = wxT("入力値が正しくありません。以下をご確認下さい。\n\n");
            // Lines are joined by single newlines with none after the last. For "ports missing"
            // that gives the heading, an empty line, the HTTP port line and the Secure port line.
            for (size_t i = 0; i < c.lines.size(); ++i) expected += (i ? wxT("\n") : wxT("")) + wxString(c.lines[i]);
            // ASSERT rather than EXPECT, because the lines below read element 0. All missing
            // fields share this one message.
            ASSERT_EQ(seams.messages.size(), 1u);
            EXPECT_EQ(seams.messages[0].text, expected);
            EXPECT_EQ(seams.messages[0].title, wxT("確認"));
            EXPECT_EQ(seams.messages[0].style, wxOK | wxICON_EXCLAMATION);
            // A refusal leaves the dialog open for correction and touches no file.
            EXPECT_TRUE(stillOpen);
            EXPECT_FALSE(FileExists());
        }
        dialog.Destroy();
    }
}

// ---- storing --------------------------------------------------------------

TEST_F(SettingDialog, ProxyOffErasesStoredProxyValues)
{
    Record() = MakeRecord(L"", true, false);
    // Puts the values on disk first, so that the check below shows them being erased and not
    // merely absent.
    WriteTvProgSettings(Record());
    {
        Probe dialog;
        dialog.PrepareDialog();
        EXPECT_FALSE(RunModal(dialog, [&] {
            Probe::Tick(dialog.m_chkUseProxy, false);
            Probe::Click(dialog.m_btnOK);
        }));
        dialog.Destroy();
    }
    std::string file = File();
    // Each text includes the line end, so "HttpProxyPort=\r\n" is found only when nothing follows
    // the equals sign.
    for (const char* line : {"UseProxySettings=false\r\n", "HttpProxyAddress=\r\n", "HttpProxyPort=\r\n",
                             "HttpsProxyAddress=\r\n", "HttpsProxyPort=\r\n", "UseSameProxyAddress=false\r\n",
                             "ExcludeAddress=\r\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;

    // Opened again, turning the proxy on brings nothing back.
    Probe dialog;
    dialog.PrepareDialog();
    // The record was emptied by the first dialog, so the fields that open here have nothing to
    // show.
    Probe::Tick(dialog.m_chkUseProxy, true);
    EXPECT_EQ(dialog.m_txtHttpProxyAddress->GetValue(), wxT(""));
    EXPECT_EQ(dialog.m_txtHttpProxyPort->GetValue(), wxT(""));
    EXPECT_EQ(dialog.m_txtExcludeAddress->GetValue(), wxT(""));
    dialog.Destroy();
}

TEST_F(SettingDialog, StoresWhatTheUserConfirmed)
{
    struct StoreCase {
        const char* name;
        Input input;
        // The text typed into the exceptions field; excludeAddress below is the list expected in
        // the record after OK.
        const wchar_t* exclude;
        std::vector<const char*> lines;
        StringList excludeAddress;
    };
    const StoreCase cases[] = {
        {"same proxy empties the Secure texts",
         {true, L"", true, true, {L"proxy.example", L"3128", L"left.over", L"1"}}, L"",
         {"UseProxySettings=true\r\n", "HttpProxyAddress=proxy.example\r\n", "HttpProxyPort=3128\r\n",
          "HttpsProxyAddress=\r\n", "HttpsProxyPort=\r\n", "UseSameProxyAddress=true\r\n"},
         {}},
        {"separate proxies, exceptions with an empty last entry",
         {true, L"", true, false, {L"h.example", L"80", L"s.example", L"443"}}, L"http://intra;https://10.;",
         {"HttpsProxyAddress=s.example\r\n", "HttpsProxyPort=443\r\n", "UseSameProxyAddress=false\r\n",
          "ExcludeAddress=http://intra;https://10.;\r\n"},
         {wxT("http://intra"), wxT("https://10."), wxT("")}},
        {"own browser", {false, L"/bin/sh", false, false, {}}, L"",
         {"DefaultBrowserPath=/bin/sh\r\n", "UseProxySettings=false\r\n"}, {}},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        Record() = TvProgSettings();
        // A value the dialog has no control for, used below to show that saving keeps it.
        Record().favorites = {wxT("http://kept")};
        Probe dialog;
        dialog.PrepareDialog();
        EXPECT_FALSE(RunModal(dialog, [&] {
            Enter(dialog, c.input);
            // Enter does not cover the exceptions, so they are set here, before OK reads the
            // fields.
            dialog.m_txtExcludeAddress->SetValue(c.exclude);
            Probe::Click(dialog.m_btnOK);
        }));
        dialog.Destroy();
        std::string file = File();
        for (const char* line : c.lines) EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
        EXPECT_EQ(Record().excludeAddress, c.excludeAddress);
        // Fields the dialog does not edit stay as they were.
        EXPECT_NE(file.find("Favorites=http://kept\r\n"), std::string::npos);
    }
}

TEST_F(SettingDialog, DefaultBrowserKeepsTypedPathButStoresNone)
{
    Record().defaultBrowserPath = wxT("/usr/bin/firefox");
    Probe dialog;
    dialog.PrepareDialog();
    EXPECT_FALSE(RunModal(dialog, [&] {
        Probe::Tick(dialog.m_chkUseDefaultBrowser, true);
        // Ticking the box leaves the typed path visible, so unticking it again would not lose it;
        // only OK drops the path.
        EXPECT_EQ(dialog.m_txtBrowserPath->GetValue(), wxT("/usr/bin/firefox"));
        Probe::Click(dialog.m_btnOK);
    }));
    dialog.Destroy();
    // The empty path is itself the stored form of "use the default browser", as the loading cases
    // show.
    EXPECT_EQ(Record().defaultBrowserPath, wxT(""));
    EXPECT_NE(File().find("DefaultBrowserPath=\r\n"), std::string::npos);
}

TEST_F(SettingDialog, CancelStoresNothing)
{
    Record() = MakeRecord(L"/usr/bin/firefox", true, false);
    // A copy, not a reference, since comparing the record with itself would prove nothing.
    const TvProgSettings before = Record();
    Probe dialog;
    dialog.PrepareDialog();
    // False here means that Cancel itself closed the dialog, after two changes that OK would have
    // stored.
    EXPECT_FALSE(RunModal(dialog, [&] {
        Probe::Tick(dialog.m_chkUseProxy, false);
        Probe::Tick(dialog.m_chkUseDefaultBrowser, true);
        Probe::Click(dialog.m_btnCancel);
    }));
    dialog.Destroy();
    // The record was set only in memory, so a file could only come from the dialog.
    EXPECT_FALSE(FileExists());
    EXPECT_EQ(Record().defaultBrowserPath, before.defaultBrowserPath);
    EXPECT_TRUE(Record().useProxySettings);
    EXPECT_EQ(Record().httpProxyAddress, before.httpProxyAddress);
    EXPECT_EQ(Record().excludeAddress, before.excludeAddress);
}

// ---- browser path ---------------------------------------------------------

TEST_F(SettingDialog, BrowserPathFromFileDialogAndClear)
{
    Record().defaultBrowserPath = wxT("/opt/old/browser");
    Probe dialog;
    dialog.PrepareDialog();

    // The recorder answers in place of a real file dialog; an empty answer must leave the field as
    // it was.
    seams.fileDialogAnswer = wxT("");  // cancelled
    Probe::Click(dialog.m_btnReferBrowserPath);
    EXPECT_EQ(dialog.m_txtBrowserPath->GetValue(), wxT("/opt/old/browser"));

    seams.fileDialogAnswer = wxT("/usr/bin/chromium");
    Probe::Click(dialog.m_btnReferBrowserPath);
    EXPECT_EQ(dialog.m_txtBrowserPath->GetValue(), wxT("/usr/bin/chromium"));

    // Both clicks asked, including the cancelled one. Stops here if not, because the first request
    // is read next.
    ASSERT_EQ(seams.fileDialogs.size(), 2u);
    const Seams::FileDialogRequest& r = seams.fileDialogs[0];
    EXPECT_EQ(r.parent, &dialog);
    EXPECT_EQ(r.message, wxT("ブラウザの実行ファイルを選択"));
    // The dialog starts in /usr/bin even though the field held a path under /opt/old at that
    // moment.
    EXPECT_EQ(r.defaultDir, wxT("/usr/bin"));
    EXPECT_EQ(r.defaultFile, wxT(""));
    // The Windows filter comes first; Linux browsers need the second one, chosen at the start.
    EXPECT_TRUE(r.wildcard.StartsWith(wxT("実行ファイル (*.exe)|*.exe|")));
    EXPECT_TRUE(r.wildcard.EndsWith(wxT("|*")));
    // Filter indexes count from 0, so 1 selects the second filter, the one ending in |*.
    EXPECT_EQ(r.filterIndex, 1);
    // Only these three flags are compared: opening an existing file is required and saving is
    // excluded, while other style bits are left free.
    EXPECT_EQ(r.style & (wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_SAVE), wxFD_OPEN | wxFD_FILE_MUST_EXIST);

    Probe::Click(dialog.m_btnClearBrowserPath);
    EXPECT_EQ(dialog.m_txtBrowserPath->GetValue(), wxT(""));
    dialog.Destroy();
}

// ---- port fields ----------------------------------------------------------

TEST_F(SettingDialog, PortFieldsTakeOnlyDigitsWhenTyped)
{
    // With the proxy off the port fields would be disabled and could take neither focus nor keys.
    Record().useProxySettings = true;
    Record().httpProxyPort = wxT("0080");  // loaded texts are shown as stored
    Probe dialog;
    dialog.PrepareDialog();
    EXPECT_EQ(dialog.m_txtHttpProxyPort->GetValue(), wxT("0080"));
    bool typed = false;
    RunModal(dialog, [&] {
        // Real key presses go to the focused widget, so the focus change is processed before
        // typing starts.
        dialog.m_txtHttpsProxyPort->SetFocus();
        wxYield();
        wxUIActionSimulator sim;
        // Genuine key events are needed here, since SetValue would bypass the filter. The letters
        // a and x are dropped, which leaves 808.
        sim.Text("8a0x8");
        // The simulated keys arrive through the X server; wait for them, not for a time.
        for (int i = 0; i < 2000 && dialog.m_txtHttpsProxyPort->GetValue().length() < 3; ++i) {
            // Handles the arriving keys between the 1 ms pauses. After 2000 rounds the loop gives
            // up, and the comparison after the dialog reports what did arrive.
            wxYield();
            wxMilliSleep(1);
        }
        // Shows only that the steps ran to their end, not that the text was right. A field without
        // the filter would leave the loop holding letters, such as 8a0, and fail the comparison
        // below.
        typed = true;
    });
    ASSERT_TRUE(typed);
    EXPECT_EQ(dialog.m_txtHttpsProxyPort->GetValue(), wxT("808"));
    dialog.Destroy();
}

}  // namespace
