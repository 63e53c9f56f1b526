#include "VersionSiteFixture.h"

#include "exchanges/VersionCheck.h"
#include "platform/Platform.h"
#include "transport/JsonReply.h"
#include "transport/Messages.h"

#include <wx/defs.h>
#include <wx/filedlg.h>
#include <wx/frame.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

wxString U(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

// Styles are compared for equality, so an additional flag on a box fails the tests as a missing
// one does.
const long kQuestionStyle = wxYES_NO | wxICON_EXCLAMATION;
const long kInfoStyle = wxOK | wxICON_INFORMATION;
const char* const kMenuQuestion =
    "お使いのプログラムのバージョン(1.4.2)は最新版ではありません。\n最新版のプログラムをダウンロードしますか？";
const char* const kGateQuestion =
    "お使いのプログラムのバージョン(1.4.2)が接続先 Tolvane サーバーに対応しておりません。\n最新版をダウンロードしますか？";
const char* const kVersionPath = "/download/client/windows//version.txt";

// What the closing message adds: how to install the saved package.
std::string InstallHint(const std::string& path)
{
    // The single quotes keep a path with spaces together as one shell argument.
    return "\n\n保存したパッケージは、端末で次のコマンドを実行してインストールしてください。\nsudo apt install '" +
           path + "'";
}

class VersionCheckTest : public VersionTestBase {
protected:
    // Members are built before the constructor body runs, so the site already has its address here
    // although it is declared further down.
    VersionCheckTest() { UseDownloadSite(site.Base()); }

    DownloadSite site;
};

}  // namespace

// GetVersionText is checked on its own: it picks the number out of whatever text is served, and
// gives an empty string when there is none.
TEST_F(VersionCheckTest, VersionTextIsTheFirstNumberOnTheSite)
{
    struct Case {
        const char* body;
        const char* version;
    };
    const Case cases[] = {
        {"1.4.2", "1.4.2"},
        {"1.4.2\r\n", "1.4.2"},
        {"Tolvane Standalone Client version 1.4.2 (stable)", "1.4.2"},
        // Japanese words around it, in the code page the client reads the site in.
        {"\x8D\xC5\x90V\x94\xC5 1.5.0 \x82\xF0\x8C\xF6\x8AJ\x82\xB5\x82\xDC\x82\xB5\x82\xBD", "1.5.0"},
        {"release 1.4.10 is out", "1.4.10"},
        {"v2.0, then 3.1.4.1", "3.1.4"},
        {"%31.5.0", "1.5.0"},  // the answer is percent-decoded first
        {"no number here", ""},
        {"1.4", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        site.SetVersionText(c.body);
        EXPECT_EQ(GetVersionText(), U(c.version));
    }
    // Finding no number is silent at this level. The caller that needs the version decides whether
    // to explain it, as DownloadLatestExecuteFile does.
    EXPECT_TRUE(rec.messages.empty());
    // Fetched as a form post with an empty body.
    for (const std::string& r : site.Requests()) EXPECT_EQ(r, std::string("POST ") + kVersionPath);
    for (const std::string& b : site.VersionRequestBodies()) EXPECT_EQ(b, "");
}

TEST_F(VersionCheckTest, AFailedFetchIsShownAndGivesNoVersion)
{
    // The body still holds a readable 1.5.0, so an empty result shows that the status decides and
    // the body of an error reply is not used.
    site.SetVersionText("1.5.0", 500);
    EXPECT_EQ(GetVersionText(), wxString());
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, U("HTTPステータスコード 500 - サーバの内部エラーです"));

    // Nobody listens on port 1.
    UseDownloadSite("http://127.0.0.1:1/");
    EXPECT_EQ(GetVersionText(), wxString());
    // The count runs on from the first failure, so each failed fetch adds exactly one box.
    ASSERT_EQ(rec.messages.size(), 2u);
    EXPECT_EQ(rec.messages[1].text, U("CURLエラーコード 7\nホストへの接続に失敗しました。"));
}

// The menu check returns true only in the case where a package was saved; being up to date, a
// refusal, a cancelled file dialog and an unreadable version all return false.
TEST_F(VersionCheckTest, MenuCheckTellsAndOffersTheDownload)
{
    struct Box {
        const char* text;
        long style;
    };
    // The boxes are listed in the order they must appear, and an empty list means that nothing is
    // shown.
    struct Case {
        const char* siteText;
        int answer;
        bool chooseFile;
        bool result;
        std::vector<Box> boxes;
        bool installerFetched;
    };
    const Box latest{"お使いのプログラムのバージョンは最新版です。", kInfoStyle};
    const Box question{kMenuQuestion, kQuestionStyle};
    const Box done{"ダウンロードが完了しました。プログラムを終了します。", kInfoStyle};
    // Parts compare as numbers: 1.4.10 is newer than 1.4.2 because 10 > 2, though as text it would
    // sort before it, and 1.04.2 equals 1.4.2. The wxYES on the rows that are not newer proves
    // that no question was asked, since a yes would have led to a download.
    const Case cases[] = {
        {"1.4.2", wxYES, true, false, {latest}, false},
        {"Tolvane 1.4.2 released", wxYES, true, false, {latest}, false},
        {"1.4.10", wxNO, true, false, {question}, false},
        {"1.10.0", wxNO, true, false, {question}, false},
        // An older release, validly signed as every release stays, is no update.
        {"1.4.1", wxYES, true, false, {latest}, false},
        {"1.3.99", wxYES, true, false, {latest}, false},
        {"0.9.9", wxYES, true, false, {latest}, false},
        {"1.04.2", wxYES, true, false, {latest}, false},
        {"no version published", wxYES, true, false, {}, false},
        {"1.5.0", wxYES, false, false, {question}, false},
        {"1.5.0", wxYES, true, true, {question, done}, true},
    };
    // Gives each case its own target file, so a package saved by one case cannot be read back as
    // the result of another.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.siteText) + " answer " + std::to_string(c.answer));
        // A fresh recorder per case starts with no messages, so the counts below belong to this
        // case alone.
        SeamRecorder local;
        const std::string target = Answer(local, c.answer, c.chooseFile, "menu" + std::to_string(n++) + ".deb");
        site.SetVersionText(c.siteText);
        const size_t before = site.Requests().size();

        EXPECT_EQ(CheckVersionFromMenu(nullptr), c.result);

        ASSERT_EQ(local.messages.size(), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            // This compares pointers, not characters. It works because the table's box is a copy
            // of done and so points at the same literal.
            const bool closing = c.boxes[i].text == done.text;
            EXPECT_EQ(local.messages[i].text, U(c.boxes[i].text + (closing ? InstallHint(target) : std::string())));
            EXPECT_EQ(local.messages[i].title, U("バージョン確認"));
            EXPECT_EQ(local.messages[i].style, c.boxes[i].style);
        }
        const std::vector<std::string> requests = site.Requests();
        // The search starts at this case's own requests; a package fetched for an earlier case
        // would otherwise count here.
        const bool fetched = std::find(requests.begin() + before, requests.end(),
                                       "GET " + InstallerPath("1.5.0")) != requests.end();
        EXPECT_EQ(fetched, c.installerFetched);
        // ReadFile gives an empty string for a file that was not created, which is what the cases
        // without a download expect.
        EXPECT_EQ(ReadFile(target), c.installerFetched ? FakeInstaller("1.5.0") : "");
    }
}

TEST_F(VersionCheckTest, DownloadAsksWhereAndSavesTheInstallerUnderTheChosenName)
{
    // The download folder is read from user-dirs.dirs under XDG_CONFIG_HOME. Pointing that
    // variable at a temporary folder makes the proposed folder predictable and independent of the
    // account running the test.
    TempDir config, downloads;
    WriteFile(config.file("user-dirs.dirs"), "XDG_DOWNLOAD_DIR=\"" + downloads.path() + "\"\n");
    ScopedEnv configHome("XDG_CONFIG_HOME", config.path().c_str());
    // The words around the number must not reach the proposed file name or the package's path;
    // both are built from 1.6.3 alone.
    site.SetVersionText("latest: 1.6.3");
    const std::string target = SavePath("setup.deb");
    rec.fileDialogAnswer = U(target);
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, wxT("owner"));

    ASSERT_TRUE(DownloadLatestExecuteFile(parent));

    ASSERT_EQ(rec.fileDialogs.size(), 1u);
    const Seams::FileDialogRequest& r = rec.fileDialogs[0];
    EXPECT_EQ(r.parent, parent);
    EXPECT_EQ(r.message, U("保存先ファイルを指定"));
    // The user's download folder (XDG), never the program's own folder.
    EXPECT_EQ(r.defaultDir, U(downloads.path()));
    EXPECT_EQ(r.defaultFile, U(InstallerName("1.6.3")));
    EXPECT_EQ(r.wildcard, U("Debian パッケージ(*.deb)|*.deb"));
    EXPECT_EQ(r.style, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // wxWidgets frames are released with Destroy rather than delete, because events may still be
    // pending for them.
    parent->Destroy();

    EXPECT_EQ(ReadFile(target), FakeInstaller("1.6.3"));
    EXPECT_EQ(SavedFiles(), std::vector<std::string>{"setup.deb"});
    // The whole list is compared, so the version is asked for once, before the package, and
    // nothing else is requested.
    EXPECT_EQ(site.Requests(),
              (std::vector<std::string>{std::string("POST ") + kVersionPath, "GET " + InstallerPath("1.6.3")}));
    EXPECT_TRUE(rec.messages.empty());
}

// The chosen path already holds a file in each case. A failed transfer must leave it untouched,
// and a complete one replaces it.
TEST_F(VersionCheckTest, ReplacingAFileHappensOnlyWhenTheInstallerArrived)
{
    site.SetVersionText("1.5.0");
    const std::string target = SavePath(InstallerName("1.5.0"));
    rec.fileDialogAnswer = U(target);

    struct Case {
        int installerStatus;
        bool ok;
        const char* shown;  // null: nothing
    };
    const Case cases[] = {
        {404, false, "接続先が見つかりません。URLが正しいことを確認してください。\n(HTTPステータスコード 404)"},
        {500, false, "HTTPステータスコード 500 - サーバの内部エラーです"},
        {200, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installerStatus);
        // Written anew for each case, so every status meets the same old content whatever the case
        // before it did.
        WriteFile(target, "the user's old file");
        site.SetInstallerStatus(c.installerStatus);
        rec.messages.clear();

        EXPECT_EQ(DownloadLatestExecuteFile(nullptr), c.ok);

        EXPECT_EQ(ReadFile(target), c.ok ? FakeInstaller("1.5.0") : "the user's old file");
        // Nothing half-received is left beside it.
        EXPECT_EQ(SavedFiles(), std::vector<std::string>{InstallerName("1.5.0")});
        if (c.shown) {
            ASSERT_EQ(rec.messages.size(), 1u);
            EXPECT_EQ(rec.messages[0].text, U(c.shown));
        } else {
            EXPECT_TRUE(rec.messages.empty());
        }
    }
}

// The three obstacles are taken in the order the download meets them: the version, the chosen
// path, then the folder. Each one has to stop it before a package is requested.
TEST_F(VersionCheckTest, NothingIsDownloadedWithoutAVersionAPathOrAWritableFolder)
{
    // No readable version number on the site: no dialog, and the reason. Full-width
    // digits, or a UTF-8 text read in the client's code page, hold no number either.
    for (const char* text : {"maintenance", "\x82\x50\x81\x44\x82\x54\x81\x44\x82\x4f",
                             "\xef\xbc\x91\x2e\xef\xbc\x95\x2e\xef\xbc\x90"}) {
        SCOPED_TRACE(text);
        site.SetVersionText(text);
        rec.messages.clear();
        rec.fileDialogAnswer = U(SavePath("a.deb"));
        EXPECT_FALSE(DownloadLatestExecuteFile(nullptr));
        EXPECT_TRUE(rec.fileDialogs.empty());
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0].text,
                  U("ダウンロードサイトが公開しているバージョン番号を読み取れないため、最新版をダウンロードできません。"));
    }
    // The loop leaves its last message behind. With the list empty here, the single message
    // expected after the folder attempt also shows that cancelling the dialog adds none.
    rec.messages.clear();

    // Dialog cancelled: the installer is not fetched.
    site.SetVersionText("1.5.0");
    // An empty answer stands for a cancelled dialog.
    rec.fileDialogAnswer = wxString();
    EXPECT_FALSE(DownloadLatestExecuteFile(nullptr));
    // One dialog in total: the unreadable versions above opened none.
    EXPECT_EQ(rec.fileDialogs.size(), 1u);

    // A folder that cannot take the file: the client's own words, and why.
    rec.fileDialogAnswer = U(SavePath("missing/folder/a.deb"));
    EXPECT_FALSE(DownloadLatestExecuteFile(nullptr));
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, U("保存先に書き込めないため、ダウンロードを中断しました (保存先のフォルダがありません)。"
                                      "以前のファイルはそのまま残っています。"));

    // Covers every request of the test, so the missing folder is noticed before the transfer and
    // not after it.
    for (const std::string& r : site.Requests()) EXPECT_EQ(r.find(".deb"), std::string::npos) << r;
    EXPECT_TRUE(SavedFiles().empty());
}

// Each pair is compared both ways round, and the result must be exactly -1, 0 or 1 rather than
// just have the right sign.
TEST_F(VersionCheckTest, VersionsAreOrderedByTheirNumbers)
{
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.4.2", "1.4.2", 0},     {"1.4.1", "1.4.2", -1},   {"1.4.10", "1.4.9", 1}, {"1.10.0", "1.9.9", 1},
        {"2.0.0", "1.99.99", 1},   {"1.04.2", "1.4.2", 0},   {"0.9.9", "1.0.0", -1},
        {"1.4.100000000000000000000", "1.4.99999999999999999999", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(CompareVersionNumbers(U(c.a), U(c.b)), c.order);
        EXPECT_EQ(CompareVersionNumbers(U(c.b), U(c.a)), -c.order);
    }
}

// A rollback: the site publishes a version that is not newer than this client.
// Neither the menu's download nor the gate's offer fetches or keeps it.
TEST_F(VersionCheckTest, APublishedVersionNotNewerIsNeverDownloaded)
{
    // Covers a lower last number, the same version and a much older one; equal counts as not
    // newer.
    for (const char* published : {"1.4.1", "1.4.2", "0.1.0"}) {
        SCOPED_TRACE(published);
        site.SetVersionText(published);
        SeamRecorder local;
        const std::string target = Answer(local, wxYES, true, std::string("old-") + published + ".deb");
        const size_t before = site.Requests().size();

        EXPECT_FALSE(DownloadLatestExecuteFile(nullptr));

        ASSERT_EQ(local.messages.size(), 1u);
        EXPECT_EQ(local.messages[0].text,
                  U(std::string("ダウンロードサイトで公開されているバージョン (") + published +
                    ") は、お使いのバージョン (1.4.2) より新しくないため、ダウンロードしません。"));
        EXPECT_TRUE(local.fileDialogs.empty());
        const std::vector<std::string> requests = site.Requests();
        // Only the slice since this pass began is compared: one version request, and no package.
        EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<long>(before), requests.end()),
                  std::vector<std::string>{std::string("POST ") + kVersionPath});

        // The gate's offer ends the same way, and says the download did not happen.
        local.messages.clear();
        wxString id, msg;
        // The 2.0.0 makes the gate offer an update and the recorded yes accepts it, so it is the
        // version comparison that stops the download.
        EXPECT_FALSE(CheckVersionGate(wxT("2.0.0"), nullptr, id, msg));
        EXPECT_EQ(id, U("**VerUpCncld*"));
        EXPECT_EQ(local.messages.size(), 2u);  // the question, then why nothing comes
        EXPECT_TRUE(SavedFiles().empty());
    }
}

// The gate is reached through a server reply whose exe_ver field decides between passing, a plain
// error and the offer of an update.
TEST_F(VersionCheckTest, GateOffersTheUpdateForEachVersionClass)
{
    struct Case {
        const char* exeVer;
        int answer;
        bool chooseFile;
        int installerStatus;
        bool ok;
        const char* messageId;
        std::string message;
        bool asked;
        bool saved;
    };
    const char* const downloaded = "D:最新版プログラムのダウンロードが完了しました。プログラムを終了します。";
    const char* const cancelled = "M:最新版プログラムのダウンロードを中断しました。";
    const char* const serverError = "接続先 Tolvane サーバーが、本プログラムのバージョンに対応していません。";
    // 1.0.0 and 1.0.7 both pass, so a different last number alone does not matter, while 1.2.0 and
    // 2.0.0 lead to the question. A malformed or empty value is an error without an offer. A
    // successful download still returns false, because the old program must end instead of
    // carrying on with the reply.
    const Case cases[] = {
        {"1.0.0", wxYES, true, 200, true, "", "", false, false},
        {"1.0.7", wxYES, true, 200, true, "", "", false, false},
        {"1.x.0", wxYES, true, 200, false, "**SrvrVrsnErr*", serverError, false, false},
        {"", wxYES, true, 200, false, "**SrvrVrsnErr*", serverError, false, false},
        {"2.0.0", wxYES, true, 200, false, "**VerUpDwnldd*", downloaded, true, true},
        {"1.2.0", wxYES, true, 200, false, "**VerUpDwnldd*", downloaded, true, true},
        {"1.2.0", wxNO, true, 200, false, "**VerUpCncld*", cancelled, true, false},
        {"1.2.0", wxYES, false, 200, false, "**VerUpCncld*", cancelled, true, false},
        {"2.0.0", wxYES, true, 404, false, "**VerUpCncld*", cancelled, true, false},
    };
    // Newer than 1.4.2, so an accepted offer can really be carried out.
    site.SetVersionText("1.5.0");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.exeVer) + " answer " + std::to_string(c.answer));
        SeamRecorder local;
        const std::string target = Answer(local, c.answer, c.chooseFile, "gate" + std::to_string(n++) + ".deb");
        site.SetInstallerStatus(c.installerStatus);
        const size_t before = site.Requests().size();

        picojson::value v;
        wxString id, msg;
        const std::string page = std::string("{\"messageid\":\"\",\"exe_ver\":\"") + c.exeVer + "\"}";
        EXPECT_EQ(ParseJsonAndSendErrorMessage(nullptr, U(page), v, id, msg, true), c.ok);
        EXPECT_EQ(id, U(c.messageId));
        EXPECT_EQ(msg, U(c.message + (c.saved ? InstallHint(target) : std::string())));

        // Stops the test before messages[0] is read from an empty list.
        ASSERT_FALSE(local.messages.empty() && c.asked);
        // Only the first box is checked, since a download that fails after a yes, as in the 404
        // case, can add a box of its own.
        if (c.asked) {
            EXPECT_EQ(local.messages[0].text, U(kGateQuestion));
            EXPECT_EQ(local.messages[0].title, U("警告"));
            EXPECT_EQ(local.messages[0].style, kQuestionStyle);
        } else {
            EXPECT_TRUE(local.messages.empty());
            // The decision to pass or refuse rests on the reply alone; the download site is
            // contacted only once the user has been asked.
            EXPECT_EQ(site.Requests().size(), before);
        }
        EXPECT_EQ(ReadFile(target), c.saved ? FakeInstaller("1.5.0") : "");
    }
}

// Follows the notice through both halves: the gate hands back a text starting with "D:", and
// ShowTolvaneMessage takes that mark off, shows the rest and ends the program.
TEST_F(VersionCheckTest, TheDownloadNoticeEndsTheProgramAfterItsBox)
{
    site.SetVersionText("1.5.0");
    rec.messageAnswer = wxYES;
    rec.fileDialogAnswer = U(SavePath("x.deb"));
    picojson::value v;
    wxString id, msg;
    ASSERT_FALSE(ParseJsonAndSendErrorMessage(nullptr, wxT("{\"exe_ver\":\"3.0.0\"}"), v, id, msg, true));
    // Drops the gate's question, so the count below covers the closing notice alone.
    rec.messages.clear();
    ShowTolvaneMessage(msg);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text,
              U("最新版プログラムのダウンロードが完了しました。プログラムを終了します。" + InstallHint(SavePath("x.deb"))));
    EXPECT_EQ(rec.messages[0].title, U("情報"));
    // The end of the program is recorded rather than carried out, which lets the test go on. One
    // entry means it was requested once, with status -1.
    EXPECT_EQ(rec.endStatuses, std::vector<int>{-1});
}

namespace {

// Has no site of its own: each test starts one with the certificate it needs, while the test
// authority is trusted for as long as the fixture lives.
class VersionCheckTlsTest : public VersionTestBase {
protected:
    ScopedTrustTestCa trust;
};

}  // namespace

TEST_F(VersionCheckTlsTest, HttpsSiteIsUsedWhenItsCertificateIsTrusted)
{
    DownloadSite site(GetTestPki().serverCert, GetTestPki().serverKey);
    UseDownloadSite(site.Base());
    site.SetVersionText("1.7.0");
    rec.messageAnswer = wxYES;
    rec.fileDialogAnswer = U(SavePath("tls.deb"));
    EXPECT_TRUE(CheckVersionFromMenu(nullptr));
    EXPECT_EQ(ReadFile(SavePath("tls.deb")), FakeInstaller("1.7.0"));
}

// The user's answers are set to accept everything, so the refusal has to come from the certificate
// check during the version request.
TEST_F(VersionCheckTlsTest, HttpsSiteWithAnUnknownIssuerIsRefused)
{
    DownloadSite site(GetTestPki().strangerCert, GetTestPki().strangerKey);
    UseDownloadSite(site.Base());
    site.SetVersionText("1.7.0");
    rec.messageAnswer = wxYES;
    rec.fileDialogAnswer = U(SavePath("tls.deb"));
    EXPECT_FALSE(CheckVersionFromMenu(nullptr));
    // A single box, the error itself: without a version there is no question to ask.
    ASSERT_EQ(rec.messages.size(), 1u);
    // Code 60 is libcurl's failure to verify the peer's certificate. Only the start is compared,
    // which leaves the wording after it open.
    EXPECT_TRUE(rec.messages[0].text.StartsWith(U("CURLエラーコード 60\n"))) << rec.messages[0].text;
    EXPECT_TRUE(rec.fileDialogs.empty());
    EXPECT_TRUE(SavedFiles().empty());
}
