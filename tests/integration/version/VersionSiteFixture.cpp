/*
 * Serves a version text, packages and a signed list of sums from a loopback server, and prepares
 * the client to use them. Packages, file names, paths and sums are derived from the same version
 * and release strings, so what the list names is what the package route serves. Route() registers
 * the handlers and then starts the server. From there the handlers and the setters share the
 * site's fields under one mutex, which lets a test change the answers between requests.
 * UseDownloadSite writes the site's address and key into the client's configuration.
 */
#include "VersionSiteFixture.h"

#include "base/ServiceConfig.h"
#include "base/Settings.h"
#include "dialogs/TvDownloadDialogs.h"
#include "exchanges/VersionCheck.h"

#include <dirent.h>

#include <algorithm>

namespace Tolvane {
namespace Testing {

const std::vector<std::string>& SiteReleases()
{
    // A function-local static is built on first use, so default arguments and member initialisers
    // can call this at any time.
    static const std::vector<std::string> releases = {"+deb12u1", "+deb13u1"};
    return releases;
}

std::string DebianOsRelease(const std::string& number)
{
    // Any number other than "12" gets the name trixie.
    const std::string name = number == "12" ? "bookworm" : "trixie";
    return "PRETTY_NAME=\"Debian GNU/Linux " + number + " (" + name + ")\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"" +
           number + "\"\nVERSION=\"" + number + " (" + name + ")\"\nVERSION_CODENAME=" + name +
           "\nID=debian\nHOME_URL=\"https://www.debian.org/\"\n";
}

namespace {

// Writes the file and returns its path in one expression, so it can run inside a member
// initialiser.
std::string WrittenFile(const TempDir& dir, const std::string& text)
{
    const std::string path = dir.file("os-release");
    WriteFile(path, text);
    return path;
}

}  // namespace

// dir_ is declared before env_, so the folder exists when WrittenFile uses it. Swapping the two
// members would break this. On destruction env_ goes first, while the file is still there.
ScopedOsRelease::ScopedOsRelease(const std::string& text) : env_("TOLVANE_OS_RELEASE", WrittenFile(dir_, text).c_str())
{
}

// The site builds the package anew for a download and again for the list of sums, so the sums
// match only as long as equal arguments give equal bytes. The payload of 360 KB makes 22.5 pieces
// of 16 KB.
std::string FakeInstaller(const std::string& version, const std::string& release)
{
    PackageSpec spec;
    spec.version = version + release;
    spec.architecture = kPackageArchitecture;
    // Under 24 pieces of 16 KB, over 20: the slow-download test needs both.
    spec.payloadBytes = 360 * 1024;
    return BuildPackage(spec);
}

// For version 1.5.0 and release +deb12u1 the name starts with
// "tolvane-standalone-client_1.5.0+deb12u1_", followed by the architecture and ".deb". The package
// pattern in DownloadSite::Route() has to keep matching this form.
std::string InstallerName(const std::string& version, const std::string& release)
{
    return std::string("tolvane-standalone-client_") + version + release + "_" + kPackageArchitecture + ".deb";
}

std::string InstallerPath(const std::string& version, const std::string& release)
{
    return "/download/client/linux/" + version + "/" + InstallerName(version, release);
}

std::string InstallerRoute(const std::string& version, const std::string& release)
{
    std::string route;
    for (char c : InstallerPath(version, release)) {
        // Dots and plus signs have a meaning in a regular expression, so "1.5.0+deb12u1" becomes
        // "1\.5\.0\+deb12u1" and matches just itself.
        if (c == '.' || c == '+') route += '\\';
        route += c;
    }
    return route;
}

std::string ListedVersionLine(const std::string& version) { return "# Version: " + version + "\n"; }

// The version line comes first, then one line per release in the given order. An empty list of
// releases leaves the version line alone.
std::string SiteSums(const std::string& version, const std::vector<std::string>& releases)
{
    std::string sums = ListedVersionLine(version);
    for (const std::string& release : releases)
        sums += SumsLine(FakeInstaller(version, release), InstallerName(version, release));
    return sums;
}

void ServeSignedSums(httplib::Server& server)
{
    // Both routes build their text through this one function, so the signature covers the same
    // bytes as the list. matches[1] is the version captured from the path.
    auto sums = [](const httplib::Request& req) { return SiteSums(req.matches[1]); };
    server.Get(R"(/download/client/linux/([0-9.]+)/SHA256SUMS)",
               [sums](const httplib::Request& req, httplib::Response& res) {
                   res.set_content(sums(req), "text/plain");
               });
    server.Get(R"(/download/client/linux/([0-9.]+)/SHA256SUMS\.sig)",
               [sums](const httplib::Request& req, httplib::Response& res) {
                   res.set_content(TestSiteKey().Sign(sums(req)), "application/octet-stream");
               });
}

DownloadSite::DownloadSite() : server_(std::make_unique<HttpTestServer>()) { Route(); }

DownloadSite::DownloadSite(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<HttpTestServer>(certFile, keyFile))
{
    Route();
}

void DownloadSite::Route()
{
    // One handler answers GET and POST alike. It records the request before answering, so requests
    // answered with an error status are listed too.
    auto version = [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(req.method + " " + req.path);
        versionBodies_.push_back(req.body);
        res.status = versionStatus_;
        res.set_content(versionBody_, "text/plain");
    };
    server_->routes().Get("/download/client/windows//version.txt", version);
    server_->routes().Post("/download/client/windows//version.txt", version);
    // The groups capture the version of the folder, the version in the file name and the release.
    server_->routes().Get(
        R"(/download/client/linux/([0-9.]+)/tolvane-standalone-client_([0-9.]+)(\+deb[0-9]+u[0-9]+)_[a-z0-9]+\.deb)",
        [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(req.method + " " + req.path);
            // Set first as the default for the branches below; set_redirect replaces it with 302.
            res.status = installerStatus_;
            const std::string release = req.matches[3];
            // The redirect is tested before the installer status and the version, so it wins over
            // both. A target address with the query "moved" gets past this test, which keeps a
            // redirect back to this site from looping.
            if (!packageRedirect_.empty() && !req.has_param("moved")) {
                res.set_redirect(packageRedirect_);
            } else if (installerStatus_ == 200 && req.matches[1] == req.matches[2] &&
                       std::find(releases_.begin(), releases_.end(), release) != releases_.end()) {
                // Bytes given to SetPackage replace the package, but the versions and the release
                // in the path must still fit.
                res.set_content(package_ ? *package_ : FakeInstaller(req.matches[1], release),
                                "application/octet-stream");
            } else {
                // Reached with status 200 as well, for instance when the folder says 1.5.0 and the
                // file name 1.4.2. The client then gets a web page under a successful status.
                res.set_content("<html>no installer here</html>", "text/html");
            }
        });
    // Reads sums_ and releases_ without locking, so the caller must hold mutex_.
    auto sums = [this](const std::string& version) { return sums_ ? *sums_ : SiteSums(version, releases_); };
    // The list of sums and its signature, both gone when the list is not published.
    auto list = [this, sums](bool signature) {
        return [this, sums, signature](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!published_) {
                res.status = 404;
                return;
            }
            // The signature is made from the text as it stands at this request. A SetSums between
            // the two requests would leave the client with a list and a signature that do not
            // belong together.
            const std::string text = sums(req.matches[1]);
            res.set_content(signature ? signer_->Sign(text) : text, signature ? "application/octet-stream" : "text/plain");
        };
    };
    server_->routes().Get(R"(/download/client/linux/([0-9.]+)/SHA256SUMS)", list(false));
    server_->routes().Get(R"(/download/client/linux/([0-9.]+)/SHA256SUMS\.sig)", list(true));
    // Started last, so no request can arrive before its route is registered.
    server_->Start();
}

void DownloadSite::SetVersionText(const std::string& body, int status)
{
    // Both fields change under one lock, so a request never sees the new body with the old status.
    std::lock_guard<std::mutex> lock(mutex_);
    versionBody_ = body;
    versionStatus_ = status;
}

void DownloadSite::SetInstallerStatus(int status) { Assign(installerStatus_, status); }
// The optional is spelled out because Assign deduces one type T from both arguments, and a plain
// string would not match the field.
void DownloadSite::SetPackage(const std::string& bytes) { Assign(package_, std::optional<std::string>(bytes)); }
void DownloadSite::SetSums(const std::string& sums) { Assign(sums_, std::optional<std::string>(sums)); }
void DownloadSite::SetReleases(const std::vector<std::string>& releases) { Assign(releases_, releases); }
// Just the address is kept, so the key must outlive its use by the site.
void DownloadSite::SetSigner(const SigningKey& key) { Assign(signer_, &key); }
void DownloadSite::SetSumsPublished(bool published) { Assign(published_, published); }
void DownloadSite::SetPackageRedirect(const std::string& url) { Assign(packageRedirect_, url); }

std::vector<std::string> DownloadSite::Requests() const
{
    // The copy is made under the lock, since a handler may be appending on a server thread.
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<std::string> DownloadSite::VersionRequestBodies() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return versionBodies_;
}

void UseDownloadSite(const std::string& base, const std::string& key)
{
    WriteFile(std::string(GetServiceConfigFilePath().utf8_str()),
              "DownloadSiteBase=" + base + "\n" + (key.empty() ? "" : "DownloadSiteKey=" + key + "\n"));
}

// The members are built before this body runs, so the temporary application data, the os-release
// and the recorder are in place when the check is installed.
VersionTestBase::VersionTestBase()
{
    // Proxies from an earlier test's settings must not reach the loopback sites.
    GetTvProgSettings(0) = TvProgSettings();
    InstallVersionCheck();
}

std::string VersionTestBase::Answer(SeamRecorder& r, int answer, bool chooseFile, const std::string& name) const
{
    const std::string path = SavePath(name);
    r.messageAnswer = answer;
    // An empty string stands for a cancelled dialog. The path is returned even then, so a test can
    // look for a file that should not be there.
    r.fileDialogAnswer = chooseFile ? wxString::FromUTF8(path.c_str()) : wxString();
    return path;
}

std::vector<std::string> VersionTestBase::SavedFiles() const
{
    std::vector<std::string> names;
    if (DIR* d = opendir(saveDir.path().c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    // readdir gives names in no particular order; sorting lets tests compare with a fixed list. A
    // folder that cannot be opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace Testing
}  // namespace Tolvane
