// The package download keeps only a package the site vouches for: its sum in
// the list the site signed with the key the installation trusts, its control
// data naming this package, the offered version built for this release and
// this architecture. Everything else is refused with the user's older file kept.
#include "VersionSiteFixture.h"

#include "exchanges/VersionCheck.h"
#include "platform/Seams.h"
#include "transport/CurlHolder.h"

#include <wx/defs.h>

#include <algorithm>

#include <unistd.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Checks that the package download replaces the user's older file only when key, signed list and
// package all fit, and otherwise leaves that file alone and shows one box. Most tests configure a
// local download site, run the download through DownloadOverOldFile, and then compare the file,
// the folder, the boxes and the site's requests. That helper writes the older file anew and
// empties the recorded boxes on each run, so the cases of a loop start alike, while the site keeps
// its settings until a case changes them.
wxString U(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

const char* const kOld = "the user's old file";

// Chosen from the architecture of this build, so the wrong-architecture case is wrong on amd64 and
// on arm64 alike.
std::string OtherArchitecture() { return std::string(kPackageArchitecture) == "arm64" ? "amd64" : "arm64"; }

// The release is appended to the version as it stands: "1.5.0" with "+deb13u1" gives
// "1.5.0+deb13u1".
PackageSpec Spec(const std::string& version, const std::string& release = kSiteRelease)
{
    PackageSpec spec;
    spec.version = version + release;
    spec.architecture = kPackageArchitecture;
    return spec;
}

class PackageVerify : public VersionTestBase {
protected:
    PackageVerify()
    {
        UseDownloadSite(site.Base());
        site.SetVersionText("1.5.0");
    }

    /// Runs a download into a file that holds the user's older file; returns
    /// the outcome, with the texts of the boxes shown.
    bool DownloadOverOldFile(std::vector<std::string>& shown)
    {
        WriteFile(target, kOld);
        rec.messages.clear();
        rec.fileDialogAnswer = U(target);
        // What lies in the folder while each box is open.
        filesAtBox.clear();
        // A copy of the current hook is taken before it is replaced, because the wrapper has to
        // call the recorder and not itself. It is put back after the download; otherwise the next
        // run would wrap this wrapper and note the folder twice for each box.
        const Seams::MessageBoxFn record = Seams::GetHooks().messageBox;
        Seams::GetHooks().messageBox = [this, record](const wxString& text, const wxString& title, long style,
                                                      wxWindow* parent) {
            filesAtBox.push_back(SavedFiles());
            return record(text, title, style, parent);
        };
        const bool ok = DownloadLatestExecuteFile(nullptr);
        Seams::GetHooks().messageBox = record;
        // Texts are appended and the vector is not cleared first, so each call needs an empty one.
        for (const RecordedMessage& m : rec.messages) shown.push_back(std::string(m.text.utf8_str()));
        return ok;
    }

    std::vector<std::vector<std::string>> filesAtBox;

    DownloadSite site;
    const std::string target = SavePath(InstallerName("1.5.0"));
};

}  // namespace

TEST_F(PackageVerify, ForgedOrWrongPackagesAreRefusedAndTheOldFileStays)
{
    const std::string good = FakeInstaller("1.5.0");
    const std::string name = InstallerName("1.5.0");
    std::string tampered = good;
    // Flips one bit in the middle; the length stays the same, so only the sum can reveal the
    // change.
    tampered[tampered.size() / 2] ^= 0x20;
    PackageSpec wrongVersion = Spec("1.4.9");
    PackageSpec wrongArchitecture = Spec("1.5.0");
    wrongArchitecture.architecture = OtherArchitecture();
    PackageSpec otherRelease = Spec("1.5.0", "+deb13u1");
    PackageSpec otherPackage = Spec("1.5.0");
    otherPackage.package = "tolvane-something-else";
    const std::string script = "#!/bin/sh\necho installed\n";
    const SigningKey stranger;

    struct Case {
        const char* name;
        std::string served;       // the package the site sends
        std::string listed;       // the bytes whose sum the signed list gives
        const SigningKey* signer;  // null: no list and no signature at all
        std::string shown;        // a piece of the one box shown
    };
    // The tampered and truncated packages are listed with the sum of the good one, so they fail on
    // the sum. The unsigned and wrongly signed cases serve a good package with its true sum, so
    // only the signature stands against them. The others are listed with the sum of exactly what
    // is served and are properly signed, so their refusal has to come from the control data, or
    // from its being unreadable.
    const Case cases[] = {
        {"tampered", tampered, good, &TestSiteKey(), "一致しません。改ざんされたか、途中で切れた"},
        {"truncated", good.substr(0, good.size() / 2), good, &TestSiteKey(), "途中で切れたおそれ"},
        {"unsigned", good, good, nullptr, "署名付きのパッケージ一覧 (SHA256SUMS と SHA256SUMS.sig) を公開していない"},
        {"wrongly signed", good, good, &stranger, "設定された公開鍵 (TolvaneService.ini の DownloadSiteKey) と一致しません"},
        {"wrong version", BuildPackage(wrongVersion), BuildPackage(wrongVersion), &TestSiteKey(),
         "tolvane-standalone-client 1.4.9+deb12u1 ("},
        {"the offered version for another release", BuildPackage(otherRelease), BuildPackage(otherRelease),
         &TestSiteKey(), "tolvane-standalone-client 1.5.0+deb13u1 ("},
        {"wrong architecture", BuildPackage(wrongArchitecture), BuildPackage(wrongArchitecture), &TestSiteKey(),
         ("(" + OtherArchitecture() + ")").c_str()},
        {"other package", BuildPackage(otherPackage), BuildPackage(otherPackage), &TestSiteKey(),
         "tolvane-something-else 1.5.0+deb12u1"},
        {"a shell script, signed", script, script, &TestSiteKey(), "制御情報を読み取れない"},
        {"an empty file, signed", "", "", &TestSiteKey(), "制御情報を読み取れない"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.SetPackage(c.served);
        // The list names version 1.5.0 and the expected file name even when the package inside is
        // 1.4.9, so the list itself gives no ground for refusal.
        site.SetSums(ListedVersionLine("1.5.0") + SumsLine(c.listed, name));
        site.SetSumsPublished(c.signer != nullptr);
        if (c.signer) site.SetSigner(*c.signer);
        std::vector<std::string> shown;

        EXPECT_FALSE(DownloadOverOldFile(shown));

        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(c.shown), std::string::npos) << shown[0];
        EXPECT_EQ(ReadFile(target), kOld);
        // The user's file is the only one left, so no part file remains either.
        EXPECT_EQ(SavedFiles(), std::vector<std::string>{name});
        // The refused package was gone before the box opened, not once it closed.
        ASSERT_EQ(filesAtBox.size(), 1u);
        EXPECT_EQ(filesAtBox[0], std::vector<std::string>{name});
    }
}

// Part files a client left when it ended in the middle of a download (killed,
// or ended at a refusal) go at the next download; a running client's stays,
// and so does whatever is not a part file of this client's.
TEST_F(PackageVerify, StalePartFilesOfThisClientGoAtTheNextDownload)
{
    const std::string name = InstallerName("1.5.0");
    const std::string dead = name + ".999999999-0.part";  // no such process can run
    const std::string deadOlder = InstallerName("1.4.9") + ".999999998-3.part";
    // The number after the installer name is a process id. This one belongs to the test process
    // itself, which is certainly running, so the file must survive and the download must still
    // succeed beside it.
    const std::string running = name + "." + std::to_string(getpid()) + "-0.part";
    // Each name misses one condition for removal: the first two do not begin with this client's
    // installer name, the third has "x" where the process id belongs, and the last belongs to a
    // live process.
    const std::vector<std::string> kept = {"notes.txt.999999999-0.part", "other_1.5.0_amd64.deb.999999999-0.part",
                                           name + ".x-0.part", running};
    for (const std::string& f : {dead, deadOlder}) WriteFile(SavePath(f), "cut off");
    for (const std::string& f : kept) WriteFile(SavePath(f), "kept");
    std::vector<std::string> shown;

    EXPECT_TRUE(DownloadOverOldFile(shown));

    std::vector<std::string> expected = kept;
    expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    // The installer name appears once, because the finished package took the place of the older
    // file under the same name.
    EXPECT_EQ(SavedFiles(), expected);
}

TEST_F(PackageVerify, TheSignedListMustNameThePackageOnce)
{
    const std::string good = FakeInstaller("1.5.0");
    const std::string name = InstallerName("1.5.0");
    const std::string missing = "署名付きのパッケージ一覧に " + name + " がない";
    const std::string twice = "署名付きのパッケージ一覧に " + name + " が複数あり";
    struct Case {
        std::string sums;
        bool ok;
        std::string shown;
    };
    // Comment lines and entries for other files are passed over, and both the two-space and the "
    // *" form are read. The file name must match as a whole: ".old" after it or "x" before it
    // makes it another file. Two entries are refused even if their sums agree. A sum with its
    // first digit cut off has 63 digits instead of 64, so its line does not count as an entry and
    // the package is reported as missing.
    const Case cases[] = {
        {SumsLine(good, name), true, ""},
        {"# sums\n" + SumsLine("other", "other.deb") + SumsLine(good, name), true, ""},
        {Sha256Hex(good) + " *" + name + "\r\n", true, ""},  // binary mode, CR LF
        {SumsLine(good, name + ".old"), false, missing},
        {SumsLine(good, "x" + name), false, missing},
        {SumsLine(good, name) + SumsLine(good, name), false, twice},
        {SumsLine(good, name) + SumsLine("other", name), false, twice},
        {Sha256Hex(good).substr(1) + "  " + name + "\n", false, missing},
        {"", false, missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sums);
        site.SetSums(ListedVersionLine("1.5.0") + c.sums);
        std::vector<std::string> shown;
        EXPECT_EQ(DownloadOverOldFile(shown), c.ok);
        // Compared inside EXPECT_TRUE, which keeps the binary package out of the output when the
        // check fails.
        EXPECT_TRUE(ReadFile(target) == (c.ok ? good : kOld));
        if (!c.ok) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NE(shown[0].find(c.shown), std::string::npos) << shown[0];
        }
    }
}

// The signature vouches for the version too: a list of another version, or of
// none, is refused however validly it is signed, before any package is fetched.
TEST_F(PackageVerify, TheSignedListMustBeOfTheOfferedVersion)
{
    const std::string good = FakeInstaller("1.5.0");
    const std::string name = InstallerName("1.5.0");
    struct Case {
        const char* name;
        std::string sums;
        bool ok;
    };
    // The version line may stand before or after the sums, but there must be exactly one and it
    // must hold nothing beyond the version. With two lines the list is refused although one of
    // them names 1.5.0.
    const Case cases[] = {
        {"of the offered version", ListedVersionLine("1.5.0") + SumsLine(good, name), true},
        {"version line after the sums, CR LF", SumsLine(good, name) + "# Version: 1.5.0\r\n", true},
        {"of an older version", ListedVersionLine("1.4.1") + SumsLine(good, name), false},
        {"of a newer version", ListedVersionLine("1.6.0") + SumsLine(good, name), false},
        {"of no version", SumsLine(good, name), false},
        {"of two versions", ListedVersionLine("1.5.0") + ListedVersionLine("1.4.1") + SumsLine(good, name), false},
        {"version with more after it", "# Version: 1.5.0 or so\n" + SumsLine(good, name), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.SetSums(c.sums);
        const size_t before = site.Requests().size();
        std::vector<std::string> shown;
        EXPECT_EQ(DownloadOverOldFile(shown), c.ok);
        EXPECT_TRUE(ReadFile(target) == (c.ok ? good : kOld));
        const std::vector<std::string> requests = site.Requests();
        // Looks only at the requests of this case, skipping those of earlier ones, for one that
        // names the package. It must exist exactly when the list is accepted, so a refused list
        // costs no package transfer.
        const bool fetched = std::any_of(requests.begin() + static_cast<long>(before), requests.end(),
                                         [&](const std::string& r) { return r.find(name) != std::string::npos; });
        EXPECT_EQ(fetched, c.ok);
        if (!c.ok) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NE(shown[0].find("署名付きのパッケージ一覧が、提供されたバージョン (1.5.0) の一覧ではない"),
                      std::string::npos)
                << shown[0];
        }
    }
}

TEST_F(PackageVerify, EveryCompressionDpkgWritesIsRead)
{
    for (const char* compression : {"xz", "gzip", "zstd", "none"}) {
        SCOPED_TRACE(compression);
        PackageSpec spec = Spec("1.5.0");
        spec.compression = compression;
        const std::string package = BuildPackage(spec);
        site.SetPackage(package);
        // Each compression gives different package bytes, so the sum has to be listed anew each
        // time.
        site.SetSums(ListedVersionLine("1.5.0") + SumsLine(package, InstallerName("1.5.0")));
        std::vector<std::string> shown;
        EXPECT_TRUE(DownloadOverOldFile(shown));
        // GoogleTest evaluates the streamed part only when the check fails, so shown[0] is not
        // read while the vector is empty.
        EXPECT_TRUE(shown.empty()) << shown[0];
        EXPECT_TRUE(ReadFile(target) == package);
    }
}

TEST_F(PackageVerify, WithoutAUsableKeyNothingIsOffered)
{
    // Points of small order are keys anyone can sign for: refused like the rest.
    for (const std::string& key : {std::string(), std::string("not a key"), TestSiteKey().PublicBase64() + "A",
                                   TestSiteKey().PublicBase64().substr(4),
                                   std::string("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="),
                                   std::string("AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=")}) {
        SCOPED_TRACE(key);
        // The keys tried include an empty one, text that is no key, the real key with one
        // character too many, and the real key without its first four characters, which leaves it
        // three bytes short.
        UseDownloadSite(site.Base(), key);
        rec.fileDialogs.clear();
        std::vector<std::string> shown;

        EXPECT_FALSE(DownloadOverOldFile(shown));

        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("ため、最新版をダウンロードできません。\n"), std::string::npos) << shown[0];
        EXPECT_NE(shown[0].find("DownloadSiteKey"), std::string::npos) << shown[0];
        // The key is judged first: the user is not asked for a file name, and the site gets no
        // request in any of the cases.
        EXPECT_TRUE(rec.fileDialogs.empty());
        EXPECT_TRUE(site.Requests().empty());
        EXPECT_EQ(ReadFile(target), kOld);
    }
    // The gate's offer ends the same way: refused, and the page with it.
    UseDownloadSite(site.Base(), "");
    rec.messages.clear();
    // Answers yes to the offer, so the gate goes on to the download, which then stops at the empty
    // key.
    rec.messageAnswer = wxYES;
    wxString id, msg;
    EXPECT_FALSE(CheckVersionGate(wxT("2.0.0"), nullptr, id, msg));
    EXPECT_EQ(id, U("**VerUpCncld*"));
    ASSERT_EQ(rec.messages.size(), 2u);  // the question, then why nothing comes
    EXPECT_TRUE(rec.messages[1].text.Contains(U("DownloadSiteKey")));
}

TEST_F(PackageVerify, AVersionTooLongForAFileNameIsRefused)
{
    // This makes a version of 254 characters. With the package name and architecture added, the
    // file name passes the 255 bytes a Linux file system commonly allows for one name.
    site.SetVersionText("1.5." + std::string(250, '7'));
    std::vector<std::string> shown;
    EXPECT_FALSE(DownloadOverOldFile(shown));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("バージョン番号が長すぎて"), std::string::npos) << shown[0];
    EXPECT_TRUE(rec.fileDialogs.empty());
    EXPECT_EQ(ReadFile(target), kOld);
}

TEST_F(PackageVerify, ALoopOfRedirectsEndsTheDownloadWithAMessage)
{
    HttpTestServer loop;
    loop.routes().Get("/loop", [](const httplib::Request& req, httplib::Response& res) {
        // The number grows with each hop (/loop, then ?hop=1, then ?hop=2), so no address comes
        // twice. Watching for a repeated address would not end this chain; only a limit on the
        // number of redirects does.
        const int hop = req.has_param("hop") ? std::stoi(req.get_param_value("hop")) : 0;
        res.set_redirect("/loop?hop=" + std::to_string(hop + 1), 302);
    });
    loop.Start();
    site.SetPackageRedirect(loop.Url("/loop"));
    std::vector<std::string> shown;

    EXPECT_FALSE(DownloadOverOldFile(shown));

    // The first redirect comes from the download site and causes the first request here, so
    // redirect n causes request n. The answer to the last allowed request is one redirect too
    // many, which curl reports as error 47.
    EXPECT_EQ(loop.Requests().size(), static_cast<size_t>(kMaxRedirects));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("CURLエラーコード 47\n", 0), 0u) << shown[0];
    EXPECT_EQ(ReadFile(target), kOld);
    EXPECT_EQ(SavedFiles(), std::vector<std::string>{InstallerName("1.5.0")});
}

namespace {

// Derives from the base and not from PackageVerify, because its test sets up a plain and a TLS
// site of its own. The test CA stays trusted for as long as the fixture lives.
class PackageVerifyTls : public VersionTestBase {
protected:
    ScopedTrustTestCa trust;
};

}  // namespace

TEST_F(PackageVerifyTls, AnHttpsDownloadNeverFollowsARedirectToHttp)
{
    // A working site that offers the same version, so a client that did follow the redirect would
    // be seen in its request log.
    DownloadSite plain;
    plain.SetVersionText("1.5.0");
    DownloadSite tls(GetTestPki().serverCert, GetTestPki().serverKey);
    tls.SetVersionText("1.5.0");
    const std::string path = "download/client/linux/1.5.0/" + InstallerName("1.5.0");
    UseDownloadSite(tls.Base());
    const std::string target = SavePath(InstallerName("1.5.0"));

    struct Case {
        const char* name;
        std::string redirect;
        bool ok;
    };
    const Case cases[] = {
        {"to http", plain.Base() + path + "?moved=1", false},
        {"to https", tls.Base() + path + "?moved=1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(target, kOld);
        rec.messages.clear();
        rec.fileDialogAnswer = U(target);
        tls.SetPackageRedirect(c.redirect);
        const size_t plainBefore = plain.Requests().size();
        EXPECT_EQ(DownloadLatestExecuteFile(nullptr), c.ok);
        EXPECT_TRUE(ReadFile(target) == (c.ok ? FakeInstaller("1.5.0") : kOld));
        // An unchanged count shows that the redirect was refused before anything went out over
        // plain http, not after an answer had come back.
        EXPECT_EQ(plain.Requests().size(), plainBefore) << "the plain site was asked";
        if (!c.ok) {
            ASSERT_EQ(rec.messages.size(), 1u);
            EXPECT_TRUE(rec.messages[0].text.Contains(U("暗号化されていない接続 (http) への転送"))) << rec.messages[0].text;
        }
    }
}
