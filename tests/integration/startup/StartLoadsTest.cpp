// The client starts without libcurl and the ciphers: neither is among the
// libraries it is linked with, nothing in it calls them but their
// forwarders, and only its first address loads their modules. Without the
// cipher module its main window says so before the address is opened.
#include "base/Settings.h"
#include "support/ClientDriver.h"
#include "support/HttpFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

std::string Maps(pid_t pid) { return ReadFile("/proc/" + std::to_string(pid) + "/maps"); }

// The libraries a file names as needed.
std::vector<std::string> Needed(const std::string& file)
{
    std::vector<std::string> needed;
    std::istringstream lines(RunTool({"readelf", "-d", "-W", file}));
    const std::regex entry(R"(\(NEEDED\).*\[(.*)\])");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, entry)) needed.push_back(m.str(1));
    }
    return needed;
}

bool Names(const std::vector<std::string>& libraries, const std::string& part)
{
    for (const std::string& l : libraries)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// What the two modules bring: libcurl and the libraries of the ciphers, and the modules.
const char* const kOnDemand[] = {"libcurl", "libcrypto++", "libsodium", "tolvane-curl.so", "tolvane-ciphers.so"};

}  // namespace

TEST(StartLoads, NoLibraryOfTheModulesIsLinkedOrCalledButThroughThem)
{
    const std::string client = BinFile("TolvaneStandaloneClient");
    const std::vector<std::string> needed = Needed(client);
    ASSERT_TRUE(Names(needed, "libwx_baseu")) << "readelf did not read " << client;
    for (const char* library : {"libcurl", "libcrypto++", "libsodium"}) EXPECT_FALSE(Names(needed, library)) << library;
    // A call past the forwarders would be an undefined symbol bound at start.
    std::istringstream undefined(RunTool({"nm", "-D", "--undefined-only", "-C", client}));
    for (std::string line; std::getline(undefined, line);) {
        EXPECT_EQ(line.find(" curl_"), std::string::npos) << line;
        EXPECT_EQ(line.find("CryptoPP::"), std::string::npos) << line;
        EXPECT_EQ(line.find(" sodium_"), std::string::npos) << line;
        EXPECT_EQ(line.find(" crypto_"), std::string::npos) << line;
    }
    // The modules link their libraries as any program does: the package's
    // dependencies are computed from them.
    EXPECT_TRUE(Names(Needed(BinFile("tolvane-curl.so")), "libcurl.so"));
    const std::vector<std::string> ciphers = Needed(BinFile("tolvane-ciphers.so"));
    EXPECT_TRUE(Names(ciphers, "libcrypto++.so"));
    EXPECT_TRUE(Names(ciphers, "libsodium.so"));
}

TEST(StartLoads, TheModulesWaitForTheFirstAddress)
{
    ScopedNoEnvironmentProxy noProxy;
    HttpTestServer site;
    site.routes().Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    site.Start();
    ScopedAppData appData;

    ClientProcess client;
    const std::string main = client.NewWindow({});
    ASSERT_FALSE(main.empty()) << "the main window did not appear";
    const std::string atStart = Maps(client.pid());
    for (const char* part : kOnDemand) EXPECT_EQ(atStart.find(part), std::string::npos) << part << " loaded at start";

    Xdo({"windowfocus", "--sync", main});
    Xdo({"key", "--clearmodifiers", "ctrl+a"});
    Xdo({"type", "--delay", "5", site.Url("/broken")});
    Xdo({"key", "Return"});
    // The failed page is told in a box: the address went through libcurl.
    ASSERT_FALSE(client.NewWindow({main}).empty()) << "no box for the failed page";
    ASSERT_EQ(site.Requests().size(), 1u);
    const std::string afterGo = Maps(client.pid());
    for (const char* part : kOnDemand) EXPECT_NE(afterGo.find(part), std::string::npos) << part << " not loaded";
}

TEST(StartLoads, WithoutTheCipherModuleTheMainWindowSaysSoBeforeTheAddressOpens)
{
    ScopedNoEnvironmentProxy noProxy;
    HttpTestServer site;
    site.routes().Get("/plain", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>just a site</body></html>", "text/html");
    });
    site.Start();
    ScopedAppData appData;
    TempDir browserDir;
    const std::string record = browserDir.file("opened");
    TvProgSettings settings;
    settings.defaultBrowserPath = wxString::FromUTF8(WriteRecordingBrowser(browserDir.path(), record));
    ASSERT_TRUE(WriteTvProgSettings(settings));
    // An installation that lost the cipher module: the client and libcurl's module alone.
    TempDir installed;
    for (const char* file : {"TolvaneStandaloneClient", "tolvane-curl.so"}) {
        WriteFile(installed.file(file), ReadFile(BinFile(file)));
        chmod(installed.file(file).c_str(), 0755);
    }

    ScopedEnv bin("TOLVANE_BIN_DIR", installed.path().c_str());
    ClientProcess client;
    const std::string main = client.NewWindow({});
    ASSERT_FALSE(main.empty()) << "the main window did not appear";
    Xdo({"windowfocus", "--sync", main});
    Xdo({"key", "--clearmodifiers", "ctrl+a"});
    Xdo({"type", "--delay", "5", site.Url("/plain")});
    Xdo({"key", "Return"});
    const std::string box = client.NewWindow({main});
    ASSERT_FALSE(box.empty()) << "nothing told the user";
    EXPECT_EQ(RunTool({"xdotool", "getwindowname", box}), "エラー\n");
    EXPECT_TRUE(site.Requests().empty()) << "the address was opened before the user was told";
    Xdo({"windowfocus", "--sync", box});
    Xdo({"key", "Return"});
    // A site that needs no cipher still opens.
    EXPECT_EQ(WaitForFile(record), site.Url("/plain") + "\n");
}
