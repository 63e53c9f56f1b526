// A download site on loopback for the version tests: the version text (any
// method, configurable body and status) and installers, with the client pointed
// at it through TolvaneService.ini in a temporary application-data folder.
#pragma once

#include "support/HttpFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tolvane {
namespace Testing {

/// The installer body the site serves for a version: recognisable, and larger
/// than one transfer buffer.
std::string FakeInstaller(const std::string& version);

class DownloadSite {
public:
    /// Plain HTTP, or HTTPS with the given certificate and key.
    DownloadSite();
    DownloadSite(const std::string& certFile, const std::string& keyFile);

    /// Body and status of the version text; status of the installers.
    void SetVersionText(const std::string& body, int status = 200);
    void SetInstallerStatus(int status);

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

    std::unique_ptr<HttpTestServer> server_;
    mutable std::mutex mutex_;
    std::string versionBody_ = "1.4.2";
    int versionStatus_ = 200;
    int installerStatus_ = 200;
    std::vector<std::string> requests_;
    std::vector<std::string> versionBodies_;
};

/// Points the client's download site at `base` (TolvaneService.ini).
void UseDownloadSite(const std::string& base);

/// Common set-up: temporary APPDATA, recorded seams, no proxies from the
/// environment or the settings, a folder to save installers in.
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
    ScopedNoEnvironmentProxy noProxy;
    SeamRecorder rec;
    TempDir saveDir;
};

}  // namespace Testing
}  // namespace Tolvane
