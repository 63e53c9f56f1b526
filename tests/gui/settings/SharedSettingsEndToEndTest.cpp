// The settings file as users meet it through the real client: two clients
// open at once adding favourites at the same moment, a file another program
// keeps locked, and file systems that refuse the save (a size limit, a full tmpfs, a read-only mount), each told
// once, with the change landing at the next save that can be written; a new
// user starting from an administrator's settings, and an administrator's
// files that cannot be used.
#include "base/Settings.h"
#include "support/ClientDriver.h"
#include "support/JourneyTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

std::string Favorites(const std::string& file)
{
    const std::string text = ReadFile(file);
    const size_t at = text.find("Favorites=");
    if (at == std::string::npos) return std::string();
    return text.substr(at + 10, text.find("\r\n", at) - at - 10);
}

// Waits (up to 10 s) until the favourites line of the file is `expected`.
bool WaitForFavorites(const std::string& file, const std::string& expected)
{
    for (int i = 0; i < 100; ++i) {
        if (Favorites(file) == expected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A point in the address box, from the window's size as the X server has it:
// the box is the window's only growing column and takes most of its width
// at its left, at half its height.
std::pair<int, int> InAddressBox(const std::string& window)
{
    std::smatch m;
    const std::string geometry = RunTool({"xdotool", "getwindowgeometry", window});
    if (!std::regex_search(geometry, m, std::regex(R"(Geometry: (\d+)x(\d+))"))) return {40, 15};
    return {std::stoi(m[1]) / 4, std::stoi(m[2]) / 2};
}

// Types an address into the main window's box and leaves the focus on the
// star beside it, as a user tabbing there does: backwards past menu and go,
// since forwards the list's drop-down button comes first once it has items.
void TypeAddressThenTabToStar(const std::string& main, const std::string& address)
{
    Xdo({"windowfocus", "--sync", main});
    const auto [x, y] = InAddressBox(main);
    Xdo({"mousemove", "--window", main, std::to_string(x), std::to_string(y), "click", "1"});
    Xdo({"key", "--clearmodifiers", "ctrl+a"});
    Xdo({"type", "--delay", "2", address});
    Xdo({"key", "shift+Tab", "shift+Tab", "shift+Tab"});
}

void AddFavorite(const std::string& main, const std::string& address)
{
    TypeAddressThenTabToStar(main, address);
    Xdo({"key", "space"});
}

// Answers the notice the client shows now; fails the test when none comes.
void DismissNotice(ClientProcess& client, const std::string& main)
{
    const std::string notice = client.NewWindow({main});
    ASSERT_FALSE(notice.empty()) << "no notice";
    EXPECT_EQ(RunTool({"xdotool", "getwindowname", notice}), "メッセージ\n");
    Xdo({"windowfocus", "--sync", notice});
    Xdo({"key", "Return"});
    for (int i = 0; i < 50 && client.Windows().size() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

bool CanRun(const std::vector<std::string>& argv)
{
    int status = -1;
    RunTool(argv, &status);
    return status == 0;
}

}  // namespace

TEST(SharedSettingsEndToEnd, TwoClientsAddingFavouritesAtTheSameMomentKeepBoth)
{
    ScopedAppData appData;
    const std::string file = appData.settingsFile();
    ClientProcess a;
    const std::string mainA = a.NewWindow({});
    ASSERT_FALSE(mainA.empty());
    ClientProcess b;
    const std::string mainB = b.NewWindow({});
    ASSERT_FALSE(mainB.empty());
    // Side by side, as a user would have them: a click meant for one must not land on the other.
    Xdo({"windowmove", "--sync", mainA, "0", "100"});
    Xdo({"windowmove", "--sync", mainB, "0", "400"});

    constexpr int kRounds = 20;
    std::string expected;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string fromA = "http://a.example/" + std::to_string(round);
        const std::string fromB = "http://b.example/" + std::to_string(round);
        TypeAddressThenTabToStar(mainA, fromA);
        TypeAddressThenTabToStar(mainB, fromB);
        // Both stars within the same instant: one xdotool run, no pause between.
        Xdo({"windowfocus", "--sync", mainA, "key", "space", "windowfocus", "--sync", mainB, "key", "space"});
        // Whichever saved second put its address first.
        const std::string rest = expected.empty() ? "" : "|" + expected;
        bool both = false;
        for (int i = 0; i < 100 && !both; ++i) {
            const std::string now = Favorites(file);
            both = now == fromA + "|" + fromB + rest || now == fromB + "|" + fromA + rest;
            if (!both) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(both) << Favorites(file);
        expected = Favorites(file);
    }
    EXPECT_TRUE(a.Running());
    EXPECT_TRUE(b.Running());
    // No notice came up on either side.
    EXPECT_EQ(a.Windows(), std::vector<std::string>{mainA});
    EXPECT_EQ(b.Windows(), std::vector<std::string>{mainB});
    TvProgSettings after;
    ASSERT_TRUE(ReadTvProgSettings(after));
    EXPECT_EQ(after.favorites.size(), 2u * kRounds);
}

TEST(SharedSettingsEndToEnd, RefusedSavesAreToldOnceAndTheChangeLandsLater)
{
    const std::string inOwnTmpfs = R"(mount -t tmpfs -o size=256k,mode=0700 tmpfs "$APPDATA" && exec "$0" "$@")";
    const bool mountsPossible = CanRun({"unshare", "-rm", "sh", "-c", "mount -t tmpfs tmpfs /mnt"});
    struct Case {
        const char* what;
        bool needsMount;
        std::vector<std::string> launcher;
        std::string refuse;  // run beside the client: in its namespaces for mounts, else prlimit's option
        std::string allow;
    } cases[] = {
        // A limit the shell sets lets nothing be written, as a full disk does.
        {"file size limit", false, {"sh", "-c", R"(trap '' XFSZ; exec "$0" "$@")"}, "--fsize=0:unlimited",
         "--fsize=unlimited:unlimited"},
        {"full tmpfs", true, {"unshare", "-rm", "sh", "-c", inOwnTmpfs},
         R"(cat /dev/zero > "$APPDATA/filler" 2>/dev/null; test -s "$APPDATA/filler")", R"(rm "$APPDATA/filler")"},
        {"read-only mount", true, {"unshare", "-rm", "sh", "-c", inOwnTmpfs}, R"(mount -o remount,ro "$APPDATA")",
         R"(mount -o remount,rw "$APPDATA")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsMount && !mountsPossible) {
            std::printf("[ SKIPPED  ] %s: this system lets no test mount a file system\n", c.what);
            continue;
        }
        ScopedAppData appData;
        ClientProcess client({}, c.launcher);
        const std::string main = client.NewWindow({});
        ASSERT_FALSE(main.empty());
        const std::string pid = std::to_string(client.pid());
        // Inside its own mount the client's file is seen through its root.
        const std::string file =
            (c.needsMount ? "/proc/" + pid + "/root" : std::string()) + appData.settingsFile();
        auto beside = [&](const std::string& command) {
            if (c.needsMount)
                return CanRun({"nsenter", "-t", pid, "-U", "-m", "--preserve-credentials", "sh", "-c", command});
            return CanRun({"prlimit", "--pid", pid, command});
        };

        AddFavorite(main, "http://kept/");
        ASSERT_TRUE(WaitForFavorites(file, "http://kept/")) << Favorites(file);
        const std::string before = ReadFile(file);

        ASSERT_TRUE(beside(c.refuse));
        AddFavorite(main, "http://refused/");
        DismissNotice(client, main);
        EXPECT_EQ(ReadFile(file), before);

        // Told once a run: the next refused save shows nothing.
        AddFavorite(main, "http://refused-again/");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(client.Windows(), std::vector<std::string>{main});
        EXPECT_EQ(ReadFile(file), before);

        ASSERT_TRUE(beside(c.allow));
        AddFavorite(main, "http://landed/");
        EXPECT_TRUE(WaitForFavorites(file, "http://landed/|http://refused-again/|http://refused/|http://kept/"))
            << Favorites(file);
        EXPECT_TRUE(client.Running());
    }
}

TEST(SharedSettingsEndToEnd, AFileLockedTooLongIsToldAndTheChangeLandsLater)
{
    ScopedAppData appData;
    const std::string file = appData.settingsFile();
    ClientProcess client;
    const std::string main = client.NewWindow({});
    ASSERT_FALSE(main.empty());
    AddFavorite(main, "http://kept/");
    ASSERT_TRUE(WaitForFavorites(file, "http://kept/")) << Favorites(file);
    const std::string before = ReadFile(file);

    // Another program holds the file's lock past the client's wait.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    AddFavorite(main, "http://waited/");
    DismissNotice(client, main);
    EXPECT_EQ(ReadFile(file), before);
    close(fd);

    AddFavorite(main, "http://after/");
    EXPECT_TRUE(WaitForFavorites(file, "http://after/|http://waited/|http://kept/")) << Favorites(file);
    EXPECT_EQ(client.Windows(), std::vector<std::string>{main});
}

TEST(SharedSettingsEndToEnd, ANewUserStartsFromTheSystemsSettingsAndSavesTheirOwnFile)
{
    ScopedAppData appData;
    std::filesystem::create_directories(appData.systemSettingsFolder());
    const std::string system = appData.systemSettingsFolder() + "/TolvaneStandaloneClient.ini";
    WriteFile(system, "Favorites=http://portal.corp/|http://mail.corp/\r\n");
    const std::string before = TreeSnapshot(appData.systemSettingsFolder());

    ClientProcess client;
    const std::string main = client.NewWindow({});
    ASSERT_FALSE(main.empty());
    AddFavorite(main, "http://mine/");
    EXPECT_TRUE(WaitForFavorites(appData.settingsFile(), "http://mine/|http://portal.corp/|http://mail.corp/"))
        << Favorites(appData.settingsFile());
    EXPECT_EQ(TreeSnapshot(appData.systemSettingsFolder()), before);
    EXPECT_EQ(client.Windows(), std::vector<std::string>{main});
}

TEST(SharedSettingsEndToEnd, UnusableSystemFilesAreEachToldOnceAndNothingIsWritten)
{
    ScopedAppData appData;
    std::filesystem::create_directories(appData.systemSettingsFolder());
    const std::string settings = appData.systemSettingsFolder() + "/TolvaneStandaloneClient.ini";
    const std::string service = appData.systemSettingsFolder() + "/TolvaneService.ini";
    WriteFile(settings, "Favorites=http://portal.corp/\r\nHttpProxyAddress=p\x80\r\n");
    WriteFile(service, "LogonKey=from-system\nLogonIv=\xFF\n");
    const std::string before = TreeSnapshot(appData.systemSettingsFolder());

    JourneyTrace trace;
    ClientProcess client;
    const std::string main = client.NewWindow({});
    ASSERT_FALSE(main.empty());
    // One notice for each file, at the start.
    DismissNotice(client, main);
    DismissNotice(client, main);
    AddFavorite(main, "http://not-kept/");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(client.Windows(), std::vector<std::string>{main}) << "told again";
    EXPECT_EQ(TreeSnapshot(appData.settingsFile()), "nothing");
    EXPECT_EQ(TreeSnapshot(appData.systemSettingsFolder()), before);
    const std::string shown = "ShowTolvaneMessage: msg = この PC の共通設定ファイルを読み込めませんでした。\n    ";
    EXPECT_EQ(Occurrences(trace.Output(), shown + settings + "\n"), 1u) << trace.Output();
    EXPECT_EQ(Occurrences(trace.Output(), shown + service + "\n"), 1u);
}
