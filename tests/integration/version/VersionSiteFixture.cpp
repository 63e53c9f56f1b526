#include "VersionSiteFixture.h"

#include "base/ServiceConfig.h"
#include "base/Settings.h"
#include "dialogs/TvDownloadDialogs.h"

#include <dirent.h>

#include <algorithm>

namespace Tolvane {
namespace Testing {

std::string FakeInstaller(const std::string& version)
{
    std::string data = "MZ installer " + version + "\n";
    for (int i = 0; data.size() < 300 * 1024; ++i) data += static_cast<char>(i * 7 % 251);
    return data;
}

DownloadSite::DownloadSite() : server_(std::make_unique<HttpTestServer>()) { Route(); }

DownloadSite::DownloadSite(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<HttpTestServer>(certFile, keyFile))
{
    Route();
}

void DownloadSite::Route()
{
    auto version = [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(req.method + " " + req.path);
        versionBodies_.push_back(req.body);
        res.status = versionStatus_;
        res.set_content(versionBody_, "text/plain");
    };
    server_->routes().Get("/download/client/windows//version.txt", version);
    server_->routes().Post("/download/client/windows//version.txt", version);
    server_->routes().Get(R"(/download/client/linux/([0-9.]+)/tolvane-standalone-client_([0-9.]+)_[a-z0-9]+\.deb)",
                          [this](const httplib::Request& req, httplib::Response& res) {
                              std::lock_guard<std::mutex> lock(mutex_);
                              requests_.push_back(req.method + " " + req.path);
                              res.status = installerStatus_;
                              if (installerStatus_ == 200 && req.matches[1] == req.matches[2])
                                  res.set_content(FakeInstaller(req.matches[1]), "application/octet-stream");
                              else
                                  res.set_content("<html>no installer here</html>", "text/html");
                          });
    server_->Start();
}

void DownloadSite::SetVersionText(const std::string& body, int status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    versionBody_ = body;
    versionStatus_ = status;
}

void DownloadSite::SetInstallerStatus(int status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    installerStatus_ = status;
}

std::vector<std::string> DownloadSite::Requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<std::string> DownloadSite::VersionRequestBodies() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return versionBodies_;
}

void UseDownloadSite(const std::string& base)
{
    WriteFile(std::string(GetServiceConfigFilePath().utf8_str()), "DownloadSiteBase=" + base + "\n");
}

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
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace Testing
}  // namespace Tolvane
