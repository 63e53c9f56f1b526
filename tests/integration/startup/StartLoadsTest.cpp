// The client starts without libcurl and the ciphers: neither is among the
// libraries it is linked with, nothing in it calls them but their
// forwarders, and only its first address loads their modules.
#include "support/ClientDriver.h"
#include "support/HttpFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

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
