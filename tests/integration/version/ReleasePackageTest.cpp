// The package of the release the client runs on: the download site publishes
// one for each Debian release, the client takes the one its os-release file
// names, and says so where the site has none for it or the file names none.
#include "VersionSiteFixture.h"

#include "exchanges/VersionCheck.h"

#include <algorithm>

#include <sys/stat.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

wxString U(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

class ReleasePackage : public VersionTestBase {
protected:
    ReleasePackage()
    {
        UseDownloadSite(site.Base());
        site.SetVersionText("1.5.0");
    }

    bool PackageFetched() const
    {
        const std::vector<std::string> requests = site.Requests();
        return std::any_of(requests.begin(), requests.end(),
                           [](const std::string& r) { return r.find(".deb") != std::string::npos; });
    }

    DownloadSite site;
};

}  // namespace

TEST_F(ReleasePackage, TheReleasesOwnPackageIsProposedFetchedAndKept)
{
    for (const char* number : {"12", "13"}) {
        SCOPED_TRACE(number);
        ScopedOsRelease os(DebianOsRelease(number));
        const std::string release = std::string("+deb") + number + "u1";
        const std::string target = SavePath("chosen-" + std::string(number) + ".deb");
        rec.fileDialogs.clear();
        rec.fileDialogAnswer = U(target);

        EXPECT_TRUE(DownloadLatestExecuteFile(nullptr));

        ASSERT_EQ(rec.fileDialogs.size(), 1u);
        EXPECT_EQ(rec.fileDialogs[0].defaultFile, U(InstallerName("1.5.0", release)));
        EXPECT_EQ(site.Requests().back(), "GET " + InstallerPath("1.5.0", release));
        EXPECT_TRUE(ReadFile(target) == FakeInstaller("1.5.0", release));
        EXPECT_TRUE(rec.messages.empty());
    }
}

// The site builds the new version for other releases only, or the client runs
// on a release newer than any the site builds for: the user is told before
// being asked where to save, and nothing is fetched.
TEST_F(ReleasePackage, ASiteWithoutThisReleasesPackageSaysSoBeforeAnyQuestion)
{
    struct Case {
        const char* number;
        std::vector<std::string> published;
    };
    const Case cases[] = {
        {"12", {"+deb13u1"}},
        {"13", {"+deb12u1"}},
        {"14", SiteReleases()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ScopedOsRelease os("ID=debian\nVERSION_ID=" + std::string(c.number) + "\n");
        site.SetReleases(c.published);
        rec.messages.clear();
        rec.fileDialogAnswer = U(SavePath("never.deb"));

        EXPECT_FALSE(DownloadLatestExecuteFile(nullptr));

        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0].text,
                  U("ダウンロードサイトには、お使いの Debian " + std::string(c.number) +
                    " 向けのパッケージがありません。署名付きのパッケージ一覧に " +
                    InstallerName("1.5.0", "+deb" + std::string(c.number) + "u1") +
                    " がないため、ダウンロードを中断しました。"));
        EXPECT_TRUE(rec.fileDialogs.empty());
        EXPECT_FALSE(PackageFetched());
        EXPECT_TRUE(SavedFiles().empty());
    }
}

// What stands in the os-release file's place is outside input: a file that
// cannot be read, never ends or blocks, or names a system the site builds no
// package for gets no package and a reason, before the site is asked anything.
TEST_F(ReleasePackage, AnUnreadableOrForeignOsReleaseGetsNoPackage)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    WriteFile(dir.file("huge"), "ID=debian\nVERSION_ID=12\n" + std::string(64 * 1024, '#') + "\n");
    WriteFile(dir.file("empty"), "");
    WriteFile(dir.file("ubuntu"), "NAME=\"Ubuntu\"\nVERSION_ID=\"24.04\"\nID=ubuntu\nID_LIKE=debian\n");
    WriteFile(dir.file("sid"), "PRETTY_NAME=\"Debian GNU/Linux trixie/sid\"\nNAME=\"Debian GNU/Linux\"\nID=debian\n");
    WriteFile(dir.file("turned"), "ID=\"\xE2\x80\xAE" "naibed\"\nVERSION_ID=\"" + std::string(500, '9') + "\"\n");
    const std::string unreadable = "お使いのシステムのリリースを ";
    const std::string foreign = "ダウンロードサイトのパッケージは Debian のリリース (Debian 12、Debian 13 など) 向けです。";
    struct Case {
        std::string path;
        std::string shown;  // the message's start
    };
    const Case cases[] = {
        {dir.file("missing"), unreadable + dir.file("missing") + " から読み取れないため、"},
        {dir.file("pipe"), unreadable + dir.file("pipe") + " から読み取れない"},
        {"/dev/zero", unreadable + "/dev/zero から読み取れない"},
        {dir.file("huge"), unreadable + dir.file("huge") + " から読み取れない"},
        {dir.file("empty"), unreadable + dir.file("empty") + " から読み取れない"},
        {dir.file("ubuntu"), foreign + "お使いのシステム (ubuntu 24.04) 向けのパッケージはないため、最新版をダウンロードできません。"},
        {dir.file("sid"), foreign + "お使いのシステム (debian) 向けの"},
        // Shown as text, not acted on, and only so much of it.
        {dir.file("turned"), foreign + "お使いのシステム (\\u202Enaibed " + std::string(40, '9') + "…) 向けの"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ScopedOsRelease os("");
        ScopedEnv chosen("TOLVANE_OS_RELEASE", c.path.c_str());
        rec.messages.clear();
        const size_t requestsBefore = site.Requests().size();

        EXPECT_FALSE(DownloadLatestExecuteFile(nullptr));

        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_TRUE(rec.messages[0].text.StartsWith(U(c.shown))) << rec.messages[0].text.utf8_string();
        EXPECT_TRUE(rec.fileDialogs.empty());
        EXPECT_EQ(site.Requests().size(), requestsBefore);
    }
}
