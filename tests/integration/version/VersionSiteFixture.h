// A download site on loopback for the version tests: the version text (any
// method, configurable body and status) and installers, with the client pointed
// at it through TolvaneService.ini in a temporary application-data folder.
#pragma once

#include "support/HttpFixtures.h"
#include "support/PackageFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Tolvane {
namespace Testing {

/// The release the clients of the test sites run on (VersionTestBase points
/// the client's os-release at a Debian 12 file), as a package's version names it.
constexpr const char* kSiteRelease = "+deb12u1";
/// The releases the test sites publish a package of each version for.
const std::vector<std::string>& SiteReleases();

/// The os-release file of Debian 12 or 13 (`number`), as Debian writes it.
std::string DebianOsRelease(const std::string& number);
/// Points the client at an os-release file holding `text` while it lives.
class ScopedOsRelease {
public:
    explicit ScopedOsRelease(const std::string& text);

private:
    TempDir dir_;
    ScopedEnv env_;
};

/// The package the site serves for a version and release: a real Debian
/// package of this client for this architecture, larger than one transfer buffer.
std::string FakeInstaller(const std::string& version, const std::string& release = kSiteRelease);
/// Its file name.
std::string InstallerName(const std::string& version, const std::string& release = kSiteRelease);
/// The path the site receives its request at.
std::string InstallerPath(const std::string& version, const std::string& release = kSiteRelease);
/// The same as a route of HttpTestServer (whose paths are regular expressions).
std::string InstallerRoute(const std::string& version, const std::string& release = kSiteRelease);
/// The line of a list of sums that names the version the list is of.
std::string ListedVersionLine(const std::string& version);
/// The list of sums of a version's FakeInstaller for each of `releases`.
std::string SiteSums(const std::string& version, const std::vector<std::string>& releases = SiteReleases());
/// Routes for the signed list of sums of every version's FakeInstaller
/// (SHA256SUMS and SHA256SUMS.sig, signed with TestSiteKey()).
void ServeSignedSums(httplib::Server& server);

class DownloadSite {
public:
    /// Plain HTTP, or HTTPS with the given certificate and key.
    DownloadSite();
    DownloadSite(const std::string& certFile, const std::string& keyFile);

    /// Body and status of the version text; status of the installers.
    void SetVersionText(const std::string& body, int status = 200);
    void SetInstallerStatus(int status);
    /// What the site serves in place of the package (for every version).
    void SetPackage(const std::string& bytes);
    /// The list of sums in place of the one of the served versions' packages
    /// (as it stands: without ListedVersionLine, a list of no version).
    void SetSums(const std::string& sums);
    /// The releases the site publishes packages for (SiteReleases() until set).
    void SetReleases(const std::vector<std::string>& releases);
    /// The key the list is signed with (TestSiteKey() until set).
    void SetSigner(const SigningKey& key);
    /// Whether the list and its signature are there at all (404 when not).
    void SetSumsPublished(bool published);
    /// Answers a request of the package without the query "moved" with a
    /// redirect to `url` instead.
    void SetPackageRedirect(const std::string& url);

    /// Base address of the site (ends with "/"): the version text lies at
    /// "download/client/windows//version.txt", the packages below "download/client/linux/".
    std::string Base() const { return server_->Url("/"); }
    /// "METHOD path" of every request so far, in order.
    std::vector<std::string> Requests() const;
    /// Bodies of the version-text requests.
    std::vector<std::string> VersionRequestBodies() const;

private:
    void Route();
    void Record(const std::string& line);
    template <typename T>
    void Assign(T& field, const T& value)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        field = value;
    }

    std::unique_ptr<HttpTestServer> server_;
    mutable std::mutex mutex_;
    std::string versionBody_ = "1.4.2";
    int versionStatus_ = 200;
    int installerStatus_ = 200;
    std::optional<std::string> package_;
    std::optional<std::string> sums_;
    std::vector<std::string> releases_ = SiteReleases();
    const SigningKey* signer_ = &TestSiteKey();
    bool published_ = true;
    std::string packageRedirect_;
    std::vector<std::string> requests_;
    std::vector<std::string> versionBodies_;
};

/// Points the client's download site at `base` and its key at `key`
/// (TolvaneService.ini; an empty key leaves it out).
void UseDownloadSite(const std::string& base, const std::string& key = TestSiteKey().PublicBase64());

/// Common set-up: temporary APPDATA, a Debian 12 os-release, recorded seams,
/// no proxies from the environment or the settings, a folder to save installers in.
class VersionTestBase : public ::testing::Test {
protected:
    VersionTestBase();

    /// Path in the save folder.
    std::string SavePath(const std::string& name) const { return saveDir.file(name); }
    /// Makes `r` answer message boxes with `answer` and the file dialog with
    /// the save-folder path `name` (or cancel); returns that path.
    std::string Answer(SeamRecorder& r, int answer, bool chooseFile, const std::string& name) const;
    /// Names of the files in the save folder.
    std::vector<std::string> SavedFiles() const;

    ScopedAppData app;
    ScopedOsRelease osRelease{DebianOsRelease("12")};
    ScopedNoEnvironmentProxy noProxy;
    SeamRecorder rec;
    TempDir saveDir;
};

}  // namespace Testing
}  // namespace Tolvane
