// The settings file's first reading, done on a thread of its own while the
// main window is built: the record it leaves is the one reading in place
// leaves, a damaged file stays protected, and without it the file is read then.
#include "base/Settings.h"
#include "base/SettingsFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Tolvane;
using Tolvane::Testing::ReadFile;
using Tolvane::Testing::ScopedAppData;
using Tolvane::Testing::WriteFile;

TEST(FirstSettingsReading, BesideTheStartItReadsWhatReadingInPlaceReads)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool kept;  // damaged: the file is protected for the run
    };
    std::string many = "Favorites=";
    for (int i = 0; i < 10000; ++i) many += (i ? "|" : "") + std::string("http://site") + std::to_string(i) + ".example/";
    const Case cases[] = {
        {"ordinary", "Favorites=http://a.example/|http://b.example/\r\nHistories=http://h.example/\r\n"
                     "HttpProxyAddress=proxy.example\r\nSaveUserInfo=true\r\nDefaultUserId=taro\r\n", false},
        {"ten thousand favourites", many + "\r\n", false},
        {"a damaged line", "Favorites=http://a.example/\r\nHttpProxyAddress=p\x80\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedAppData app;
        ASSERT_FALSE(GetLocalAppDataPath().empty());
        WriteFile(app.settingsFile(), c.bytes);
        GetTvProgSettings(0) = TvProgSettings();

        ReadTvProgSettingsAside();
        const TvProgSettings aside = TakeFirstTvProgSettings();
        EXPECT_EQ(IsTvProgSettingsFileProtected(), c.kept);
        TvProgSettings inPlace;
        ASSERT_TRUE(ReadTvProgSettings(inPlace));
        EXPECT_EQ(aside.favorites, inPlace.favorites);
        EXPECT_EQ(aside.histories, inPlace.histories);
        EXPECT_EQ(aside.httpProxyAddress, inPlace.httpProxyAddress);
        EXPECT_EQ(aside.saveUserInfo, inPlace.saveUserInfo);
        EXPECT_EQ(aside.defaultUserId, inPlace.defaultUserId);
        EXPECT_FALSE(aside.favorites.empty());

        // Nothing read beside: the file is read when the record is asked for.
        WriteFile(app.settingsFile(), "Favorites=http://later.example/\r\n");
        EXPECT_EQ(TakeFirstTvProgSettings().favorites, StringList{wxT("http://later.example/")});
        EXPECT_EQ(ReadFile(app.settingsFile()), "Favorites=http://later.example/\r\n");
        GetTvProgSettings(0) = TvProgSettings();
    }
}
