// A new user of a PC starts from the settings an administrator put in the
// system's settings folder; their own file is written in their own folder and
// the system's file never is, not even when it cannot be read.
#include "base/Settings.h"
#include "base/SettingsSave.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

const char* const kSystemSettings =
    "Favorites=https://portal.corp/|https://mail.corp/\r\n"
    "DefaultBrowserPath=/bin/sh\r\n"
    "UseProxySettings=true\r\n"
    "HttpProxyAddress=proxy.corp\r\n"
    "HttpProxyPort=8080\r\n"
    "UseSameProxyAddress=true\r\n"
    "ExcludeAddress=intranet.corp;10.\r\n";

std::string PutSystemFile(const std::string& folder, const std::string& bytes)
{
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/TolvaneStandaloneClient.ini";
    WriteFile(path, bytes);
    return path;
}

struct SystemSettings : ::testing::Test {
    ScopedAppData app;
    void SetUp() override { GetTvProgSettings(0) = TvProgSettings(); }
    void TearDown() override { GetTvProgSettings(0) = TvProgSettings(); }
};

TEST_F(SystemSettings, ANewUserStartsFromThemAndWritesOnlyTheirOwnFile)
{
    const std::string systemFile = PutSystemFile(app.systemSettingsFolder(), kSystemSettings);
    const std::string systemBefore = TreeSnapshot(app.systemSettingsFolder());

    TvProgSettings& record = GetTvProgSettings(1);
    EXPECT_EQ(record.favorites, (StringList{wxT("https://portal.corp/"), wxT("https://mail.corp/")}));
    EXPECT_EQ(record.defaultBrowserPath, wxT("/bin/sh"));
    EXPECT_TRUE(record.useProxySettings);
    EXPECT_EQ(record.httpProxyAddress, wxT("proxy.corp"));
    EXPECT_EQ(record.httpProxyPort, wxT("8080"));
    EXPECT_TRUE(record.useSameProxyAddress);
    EXPECT_EQ(record.excludeAddress, (StringList{wxT("intranet.corp"), wxT("10.")}));
    EXPECT_FALSE(IsTvProgSettingsFileProtected());
    EXPECT_FALSE(TakeTvProgSettingsNotice());
    EXPECT_EQ(TreeSnapshot(app.settingsFile()), "nothing") << "reading wrote a file";

    // The first change of the user's saves their own file, with the
    // administrator's settings in it.
    AddToHistory(record, wxT("https://portal.corp/"));
    ASSERT_EQ(SaveTvProgSettings(), SettingsSaveResult::Saved);
    TvProgSettings expected;
    ASSERT_TRUE(ParseTvProgSettings(kSystemSettings, expected));
    expected.histories = {wxT("https://portal.corp/")};
    EXPECT_EQ(ReadFile(app.settingsFile()), FormatTvProgSettings(expected));
    EXPECT_EQ(TreeSnapshot(app.systemSettingsFolder()), systemBefore);

    // From now on the user's file is theirs: a later change of the system's does not reach it.
    WriteFile(systemFile, "Favorites=https://other.corp/\r\n");
    EXPECT_EQ(GetTvProgSettings(1).favorites, expected.favorites);
}

TEST_F(SystemSettings, TheUsersOwnFileStandsWhole)
{
    PutSystemFile(app.systemSettingsFolder(), kSystemSettings);
    std::filesystem::create_directories(app.path() + "/Tolvane/Standalone");
    WriteFile(app.settingsFile(), "Favorites=https://mine/\r\n");
    const TvProgSettings& record = GetTvProgSettings(1);
    EXPECT_EQ(record.favorites, StringList{wxT("https://mine/")});
    EXPECT_FALSE(record.useProxySettings);
    EXPECT_EQ(record.httpProxyAddress, wxString());
}

TEST_F(SystemSettings, TheFirstSystemFolderThatHasTheFileWins)
{
    const std::string none = app.path() + "/none", site = app.path() + "/site", vendor = app.path() + "/vendor";
    ScopedEnv dirs("XDG_CONFIG_DIRS", (none + ":" + site + ":" + vendor).c_str());
    std::filesystem::create_directories(none + "/Tolvane/Standalone");
    PutSystemFile(site + "/Tolvane/Standalone", "Favorites=https://site/\r\n");
    PutSystemFile(vendor + "/Tolvane/Standalone", "Favorites=https://vendor/\r\nHttpProxyAddress=vendor\r\n");
    const TvProgSettings& record = GetTvProgSettings(1);
    EXPECT_EQ(record.favorites, StringList{wxT("https://site/")});
    EXPECT_EQ(record.httpProxyAddress, wxString()) << "files are not mixed";
}

TEST_F(SystemSettings, AnUnusableSystemFileIsToldOnceLeavesTheBuiltInValuesAndNothingIsWritten)
{
    struct Case {
        const char* name;
        FileStandIn kind;
        std::string bytes;
    };
    const Case cases[] = {
        // The favourites could be read, the proxy line not: none of it is used.
        {"a byte that is no character in any encoding", FileStandIn::Bytes,
         "Favorites=https://portal.corp/\r\nHttpProxyAddress=proxy\x80.corp\r\n"},
        {"a folder under the file's name", FileStandIn::Folder, ""},
        {"a FIFO under the file's name", FileStandIn::Fifo, ""},
        {"a link to itself", FileStandIn::LinkLoop, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedAppData fresh;
        GetTvProgSettings(0) = TvProgSettings();
        std::filesystem::create_directories(fresh.systemSettingsFolder());
        const std::string path = fresh.systemSettingsFolder() + "/TolvaneStandaloneClient.ini";
        ASSERT_TRUE(PutFileStandIn(path, c.kind, c.bytes));
        const std::string systemBefore = TreeSnapshot(fresh.systemSettingsFolder());

        TvProgSettings& record = GetTvProgSettings(1);
        EXPECT_EQ(record.favorites, StringList{});
        EXPECT_EQ(record.httpProxyAddress, wxString());
        EXPECT_FALSE(record.useProxySettings);
        EXPECT_TRUE(IsTvProgSettingsFileProtected());
        EXPECT_EQ(GetUnreadableSystemSettingsPath(), wxString::FromUTF8(path.c_str()));
        EXPECT_TRUE(TakeTvProgSettingsNotice()) << "the user was not told";
        EXPECT_FALSE(TakeTvProgSettingsNotice()) << "the user was told twice";

        // A file of the user's made now from the built-in values would stand
        // for good in place of the administrator's once that is mended.
        AddToHistory(record, wxT("https://portal.corp/"));
        EXPECT_EQ(SaveTvProgSettings(), SettingsSaveResult::Protected);
        GetTvProgSettings(1);  // the login dialog reads again
        EXPECT_FALSE(TakeTvProgSettingsNotice());
        EXPECT_EQ(TreeSnapshot(fresh.settingsFile()), "nothing");
        EXPECT_EQ(TreeSnapshot(fresh.systemSettingsFolder()), systemBefore);
    }
}

}  // namespace
