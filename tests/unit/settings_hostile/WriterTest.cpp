// The writer against hostile values and hostile neighbours: line breaks and
// NULs in values, the umask, temporaries of other writers, and the bound of
// the history.
#include "base/Settings.h"
#include "base/SettingsFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Tolvane;
using Tolvane::Testing::ReadFile;
using Tolvane::Testing::ScopedAppData;
using Tolvane::Testing::WriteFile;

namespace {

// The line-break test stays in memory: it formats a record, inspects the bytes and parses them
// back. The tests for NULs, modes and leftovers work on real files in this folder, where the
// settings file and the writers' temporaries lie side by side. Leftovers are cleared by a read, so
// the clean-up test plants files, reads, and compares the names that remain. The history test
// touches no file and checks only the order and the length of the list.
std::string Folder(const ScopedAppData& app) { return app.path() + "/Tolvane/Standalone"; }

// A set, because readdir returns names in no fixed order. A folder that cannot be opened gives an
// empty set, which then fails the comparison.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
    return names;
}

// The umask belongs to the whole process, so it is put back by the destructor, which also runs
// when a failed ASSERT leaves the test early.
struct UmaskScope {
    mode_t old;
    explicit UmaskScope(mode_t m) : old(umask(m)) {}
    ~UmaskScope() { umask(old); }
};

// Gives the permission bits without the file type. A failed stat gives 0, which equals none of the
// modes expected below.
mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

TEST(SettingsWriter, LineBreaksNeverReachTheFile)
{
    struct Field {
        const char* key;
        std::function<void(TvProgSettings&, const wxString&)> set;
    };
    // List fields take the value as their first item, so that the line starts with it and the
    // items behind show whether they survive. The user ID is written only while saveUserInfo is
    // set, hence the extra assignment.
    const Field fields[] = {
        {"Favorites", [](TvProgSettings& s, const wxString& v) { s.favorites = {v, wxT("old1"), wxT("old2")}; }},
        {"Histories", [](TvProgSettings& s, const wxString& v) { s.histories = {v, wxT("old1")}; }},
        {"DefaultBrowserPath", [](TvProgSettings& s, const wxString& v) { s.defaultBrowserPath = v; }},
        {"DefaultUserId", [](TvProgSettings& s, const wxString& v) { s.saveUserInfo = true; s.defaultUserId = v; }},
        {"HttpProxyAddress", [](TvProgSettings& s, const wxString& v) { s.httpProxyAddress = v; }},
        {"HttpProxyPort", [](TvProgSettings& s, const wxString& v) { s.httpProxyPort = v; }},
        {"HttpsProxyAddress", [](TvProgSettings& s, const wxString& v) { s.httpsProxyAddress = v; }},
        {"HttpsProxyPort", [](TvProgSettings& s, const wxString& v) { s.httpsProxyPort = v; }},
        {"ExcludeAddress", [](TvProgSettings& s, const wxString& v) { s.excludeAddress = {v, wxT("old1")}; }},
    };
    const char* const breaks[] = {"\n", "\r\n", "\r"};
    for (const Field& f : fields) {
        for (const char* br : breaks) {
            // "\r" and "\r\n" differ in their second char, which is the terminating NUL for a lone
            // CR.
            SCOPED_TRACE(std::string(f.key) + (br[0] == '\n' ? " LF" : br[1] ? " CRLF" : " CR"));
            TvProgSettings s;
            // Written unchanged, the value would end its line early and leave "Injected=1" as a
            // setting of its own.
            f.set(s, wxT("x") + wxString::FromUTF8(br) + wxT("Injected=1"));
            const std::string text = FormatTvProgSettings(s);
            size_t lines = 0, at = 0;
            while ((at = text.find("\r\n", at)) != std::string::npos) ++lines, at += 2;
            // One line for each of the twelve keys; a value that got its break through as CR LF
            // would make a thirteenth.
            EXPECT_EQ(lines, 12u);
            EXPECT_EQ(text.find("Injected"), std::string::npos);
            // The count above sees only whole CR LF pairs, so a lone CR or LF has to be looked for
            // separately.
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '\r') {
                    EXPECT_EQ(text[i + 1], '\n') << "bare CR at " << i;
                }
                if (text[i] == '\n') {
                    EXPECT_EQ(text[i - 1], '\r') << "bare LF at " << i;
                }
            }
            // The value is cut at the break; the other items of a list stay.
            TvProgSettings back;
            ParseTvProgSettings(text, back);
            // Built by the same setter from the bare "x", so it holds what must be left after the
            // cut, including the other items of a list.
            TvProgSettings expected;
            f.set(expected, wxT("x"));
            EXPECT_EQ(back.favorites, expected.favorites);
            EXPECT_EQ(back.histories, expected.histories);
            EXPECT_EQ(back.defaultUserId, expected.defaultUserId);
            EXPECT_EQ(back.httpProxyAddress, expected.httpProxyAddress);
            EXPECT_EQ(back.httpProxyPort, expected.httpProxyPort);
            EXPECT_EQ(back.httpsProxyAddress, expected.httpsProxyAddress);
            EXPECT_EQ(back.httpsProxyPort, expected.httpsProxyPort);
            EXPECT_EQ(back.excludeAddress, expected.excludeAddress);
            // Looks at the text itself, which also covers DefaultBrowserPath, a field the
            // comparisons above leave out.
            EXPECT_NE(text.find(std::string(f.key) + "=x"), std::string::npos);
        }
    }
}

TEST(SettingsWriter, NulInAValueIsKeptWhole)
{
    ScopedAppData app;
    TvProgSettings s;
    const wxString withNul = wxString::FromUTF8("http://a\0b.example/", 19);
    s.favorites = {withNul, wxT("c")};
    s.saveUserInfo = true;
    s.defaultUserId = wxString::FromUTF8("u\0v", 3);
    ASSERT_TRUE(WriteTvProgSettings(s));
    EXPECT_NE(ReadFile(app.settingsFile()).find(std::string("Favorites=http://a\0b.example/|c\r\n", 33)),
              std::string::npos);
    TvProgSettings back;
    ASSERT_TRUE(ReadTvProgSettings(back));
    EXPECT_EQ(back.favorites, s.favorites);
    EXPECT_EQ(back.defaultUserId, s.defaultUserId);
    // A browser path with a NUL would name a shorter path: it is no path.
    WriteFile(app.settingsFile(), std::string("DefaultBrowserPath=/bin/sh\0x\r\n", 31));
    ASSERT_TRUE(ReadTvProgSettings(back));
    // /bin/sh alone would be a usable path, so the empty result comes from the NUL and what
    // follows it.
    EXPECT_TRUE(back.defaultBrowserPath.empty());
}

// The file must be 0600 under every mask, while the folders get what the mask leaves of 0777: 0755
// for 022, 0775 for 002, 0700 for 077 and 0777 for 0.
TEST(SettingsWriter, FileIsPrivateAndFoldersFollowTheUmask)
{
    const mode_t masks[] = {022, 002, 077, 0};
    for (mode_t mask : masks) {
        SCOPED_TRACE(mask);
        // Set before the app data folder is made, so that the mask is in force for every folder
        // created below.
        UmaskScope scope(mask);
        ScopedAppData app;
        // An older version's file, open to everyone, is replaced by a private one.
        ASSERT_FALSE(GetLocalAppDataPath().empty());
        WriteFile(app.settingsFile(), "Favorites=a\r\n");
        // chmod ignores the umask, so the file starts out as 0644 under each of the masks.
        chmod(app.settingsFile().c_str(), 0644);
        TvProgSettings s;
        ASSERT_TRUE(ReadTvProgSettings(s));
        ASSERT_TRUE(WriteTvProgSettings(s));
        EXPECT_EQ(ModeOf(app.settingsFile()), 0600u);
        EXPECT_EQ(ModeOf(app.path() + "/Tolvane"), 0777u & ~mask);
        EXPECT_EQ(ModeOf(Folder(app)), 0777u & ~mask);
    }
}

TEST(SettingsWriter, CleanUpTakesOnlyDeadWritersTemporaries)
{
    ScopedAppData app;
    // Creates the folder and the settings file that the rest of the test needs.
    ASSERT_TRUE(WriteTvProgSettings(TvProgSettings()));
    const std::string folder = Folder(app);
    // A write in progress in another client holds its temporary locked.
    const std::string live = folder + "/TolvaneStandaloneClient.ini.Live01";
    WriteFile(live, "Favorites=in progress\r\n");
    int fd = open(live.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // An flock belongs to the open file, not to the process, so a second open of the same file
    // meets this lock even from here. That lets one process play both clients.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    // Same form of name as the live one, but nobody holds a lock on it.
    const std::string dead = folder + "/TolvaneStandaloneClient.ini.Dead01";
    WriteFile(dead, "Favorites=left by a kill\r\n");
    // Names that only look like ours belong to someone else.
    const char* const others[] = {"TolvaneStandaloneClient.ini.bak", "TolvaneStandaloneClient.ini.AB-DEF",
                                  "TolvaneStandaloneClient.ini.ABCDEFG", "Other.ini.ABCDEF"};
    for (const char* name : others) WriteFile(folder + "/" + name, "x");
    // The name fits the form, but it is a folder and so must stay.
    ASSERT_EQ(mkdir((folder + "/TolvaneStandaloneClient.ini.Dir001").c_str(), 0700), 0);

    TvProgSettings s;
    // The read does the clean-up. Of all the names planted, only Dead01 is missing from the
    // expected set.
    ASSERT_TRUE(ReadTvProgSettings(s));
    std::set<std::string> expected = {"TolvaneStandaloneClient.ini", "TolvaneStandaloneClient.ini.Live01",
                                      "TolvaneStandaloneClient.ini.Dir001"};
    for (const char* name : others) expected.insert(name);
    EXPECT_EQ(Names(folder), expected);

    // Closing the only descriptor releases the lock, so the next read takes the file for a
    // leftover.
    close(fd);  // that writer died
    ASSERT_TRUE(ReadTvProgSettings(s));
    expected.erase("TolvaneStandaloneClient.ini.Live01");
    EXPECT_EQ(Names(folder), expected);
}

TEST(SettingsWriter, HistoryKeepsTheNewestUpToItsBound)
{
    TvProgSettings s;
    // The front of the list is the newest entry, so h0 is the newest and the highest number the
    // oldest.
    for (size_t i = 0; i < kMaxHistories; ++i) s.histories.push_back(wxString::Format(wxT("h%d"), static_cast<int>(i)));
    AddToHistory(s, wxT("h5"));  // already there: keeps its place
    ASSERT_EQ(s.histories.size(), kMaxHistories);
    EXPECT_EQ(s.histories[5], wxT("h5"));
    EXPECT_EQ(s.histories.front(), wxT("h0"));
    AddToHistory(s, wxT("new"));  // first, and the oldest goes
    ASSERT_EQ(s.histories.size(), kMaxHistories);
    EXPECT_EQ(s.histories.front(), wxT("new"));
    // The new entry pushed out the last one, numbered kMaxHistories - 1, so the one before it is
    // now at the end.
    EXPECT_EQ(s.histories.back(), wxString::Format(wxT("h%d"), static_cast<int>(kMaxHistories) - 2));

    // A file from a version without a bound is cut at the next recording.
    TvProgSettings big;
    for (int i = 0; i < 5000; ++i) big.histories.push_back(wxString::Format(wxT("o%d"), i));
    // o0 is already in the list, so nothing is inserted, yet the list is still cut. That is why
    // the last entry is kMaxHistories - 1 here and not - 2 as above.
    AddToHistory(big, wxT("o0"));
    ASSERT_EQ(big.histories.size(), kMaxHistories);
    EXPECT_EQ(big.histories.front(), wxT("o0"));
    EXPECT_EQ(big.histories.back(), wxString::Format(wxT("o%d"), static_cast<int>(kMaxHistories) - 1));
}
