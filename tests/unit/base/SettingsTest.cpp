/*
 * Checks the settings record on its way to the file and back, against real folders. A test first
 * points the application data folder at a scratch place, through ScopedAppData or APPDATA, then
 * writes with WriteTvProgSettings, reads with ReadTvProgSettings and compares fields or raw bytes;
 * Sample and ReadBack are the shared helpers. The later tests disturb the write, by a read-only
 * folder, a file-size limit and SIGKILL, and demand that a whole file still stands there. The last
 * one covers list splitting and joining without touching a file.
 */
#include "base/Settings.h"
#include "base/SettingsFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Tolvane;
using Tolvane::Testing::ReadFile;
using Tolvane::Testing::ScopedAppData;
using Tolvane::Testing::WriteFile;

namespace {

// Keeps the NUL bytes inside a literal, which UTF-16 and UTF-32 text is full of; a plain
// conversion from const char* would stop at the first one. N counts the literal's own closing NUL,
// hence N - 1.
template <size_t N>
std::string Bytes(const char (&lit)[N])
{
    return std::string(lit, N - 1);
}

// A record that reaches the awkward spots of the format: a non-ASCII address, an empty list entry,
// different addresses and ports for the two proxies. The browser path stays unset, so its line is
// written empty.
TvProgSettings Sample()
{
    TvProgSettings s;
    s.favorites = {wxT("https://a.example/"), wxString::FromUTF8("https://b.example/日本")};
    s.histories = {wxT("http://h1/"), wxT("http://h2/")};
    s.saveUserInfo = true;
    s.defaultUserId = wxT("user01");
    s.useProxySettings = true;
    s.httpProxyAddress = wxT("proxy.local");
    s.httpProxyPort = wxT("8080");
    s.httpsProxyAddress = wxT("sproxy.local");
    s.httpsProxyPort = wxT("8443");
    s.useSameProxyAddress = false;
    s.excludeAddress = {wxT("http://intra"), wxT("")};
    return s;
}

// Temporary files of killed writes in a folder.
int Temporaries(const std::string& folder)
{
    // A folder that cannot be opened gives 0, the same as a folder without temporaries.
    int n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) n += IsSettingsTemporaryName(e->d_name) ? 1 : 0;
        closedir(d);
    }
    return n;
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions return without a value and so do
// not compile in a function that returns one.
TvProgSettings ReadBack()
{
    TvProgSettings s;
    EXPECT_TRUE(ReadTvProgSettings(s));
    return s;
}

}  // namespace

TEST(Settings, WritesTheTwelveLinesWithCrLfAndNoBom)
{
    ScopedAppData app;
    ASSERT_TRUE(WriteTvProgSettings(Sample()));
    // Compares the raw bytes, so key order, CR LF ends and the absence of a byte-order mark are
    // all fixed by this one text. The six escaped bytes are the two characters of 日本 in UTF-8.
    EXPECT_EQ(ReadFile(app.settingsFile()),
              "Favorites=https://a.example/|https://b.example/\xE6\x97\xA5\xE6\x9C\xAC\r\n"
              "Histories=http://h1/|http://h2/\r\n"
              "DefaultBrowserPath=\r\n"
              "SaveUserInfo=true\r\n"
              "DefaultUserId=user01\r\n"
              "UseProxySettings=true\r\n"
              "HttpProxyAddress=proxy.local\r\n"
              "HttpProxyPort=8080\r\n"
              "HttpsProxyAddress=sproxy.local\r\n"
              "HttpsProxyPort=8443\r\n"
              "UseSameProxyAddress=false\r\n"
              "ExcludeAddress=http://intra;\r\n");
}

TEST(Settings, RoundTripKeepsEveryField)
{
    ScopedAppData app;
    TvProgSettings in = Sample();
    ASSERT_TRUE(WriteTvProgSettings(in));
    TvProgSettings out = ReadBack();
    EXPECT_EQ(out.favorites, in.favorites);
    EXPECT_EQ(out.histories, in.histories);
    // The user ID survives because Sample sets saveUserInfo; with the flag off it would be written
    // empty.
    EXPECT_EQ(out.defaultUserId, in.defaultUserId);
    EXPECT_TRUE(out.saveUserInfo);
    EXPECT_TRUE(out.useProxySettings);
    EXPECT_EQ(out.httpProxyAddress, in.httpProxyAddress);
    EXPECT_EQ(out.httpsProxyPort, in.httpsProxyPort);
    EXPECT_EQ(out.excludeAddress, in.excludeAddress);
}

TEST(Settings, EmptyListsAreWrittenEmptyAndReadBackEmpty)
{
    ScopedAppData app;
    ASSERT_TRUE(WriteTvProgSettings(TvProgSettings()));
    std::string text = ReadFile(app.settingsFile());
    // An empty list and a list holding one empty entry must stay apart. "Favorites=" has to give
    // no entries on reading, in line with SplitString, which finds no pieces in an empty text.
    EXPECT_NE(text.find("Favorites=\r\nHistories=\r\n"), std::string::npos);
    EXPECT_NE(text.find("ExcludeAddress=\r\n"), std::string::npos);
    TvProgSettings out = ReadBack();
    EXPECT_TRUE(out.favorites.empty());
    EXPECT_TRUE(out.histories.empty());
    EXPECT_TRUE(out.excludeAddress.empty());
}

TEST(Settings, UserIdIsWrittenOnlyWhenRemembered)
{
    ScopedAppData app;
    TvProgSettings s;
    s.defaultUserId = wxT("secret-id");
    s.saveUserInfo = false;
    ASSERT_TRUE(WriteTvProgSettings(s));
    std::string text = ReadFile(app.settingsFile());
    EXPECT_NE(text.find("DefaultUserId=\r\n"), std::string::npos);
    // Searches the whole file, so the ID may not turn up under another key either.
    EXPECT_EQ(text.find("secret-id"), std::string::npos);
}

// One file content and the checks on what is read from it. The content is a std::string so that
// NUL bytes survive, and check is a plain function pointer, so the lambdas cannot capture
// anything.
struct ReadCase {
    const char* name;
    std::string file;
    void (*check)(const TvProgSettings&);
};

TEST(Settings, ReadingRules)
{
    const ReadCase cases[] = {
        {"booleans: TRUE and True are true", "SaveUserInfo=TRUE\r\nUseProxySettings=True\r\nUseSameProxyAddress=true\r\n",
         [](const TvProgSettings& s) {
             EXPECT_TRUE(s.saveUserInfo);
             EXPECT_TRUE(s.useProxySettings);
             EXPECT_TRUE(s.useSameProxyAddress);
         }},
        {"booleans: yes and 1 are false", "SaveUserInfo=yes\r\nUseProxySettings=1\r\n",
         [](const TvProgSettings& s) {
             EXPECT_FALSE(s.saveUserInfo);
             EXPECT_FALSE(s.useProxySettings);
         }},
        {"key with leading blanks or other case is ignored", " Favorites=a\r\nfavorites=b\r\nFAVORITES=c\r\n",
         [](const TvProgSettings& s) { EXPECT_TRUE(s.favorites.empty()); }},
        {"address with a bar comes back as two entries", "Favorites=http://x/?a|b\r\n",
         [](const TvProgSettings& s) {
             // The fatal form leaves the lambda at once on a wrong count, before the indexes below
             // run past the end.
             ASSERT_EQ(s.favorites.size(), 2u);
             EXPECT_EQ(s.favorites[0], wxT("http://x/?a"));
             EXPECT_EQ(s.favorites[1], wxT("b"));
         }},
        {"list key twice appends, value key twice takes the later", "Histories=a|b\nHistories=c\nHttpProxyPort=1\nHttpProxyPort=2\n",
         [](const TvProgSettings& s) {
             // The second Histories line adds c to a and b, while the second port replaces 1 by 2.
             EXPECT_EQ(s.histories, (StringList{wxT("a"), wxT("b"), wxT("c")}));
             EXPECT_EQ(s.httpProxyPort, wxT("2"));
         }},
        {"LF and CR line ends", "Favorites=a\nHistories=b\rExcludeAddress=c;d",
         [](const TvProgSettings& s) {
             // One file mixes an LF, a lone CR and a last line without any line end; all three
             // lines must be read.
             EXPECT_EQ(s.favorites, StringList{wxT("a")});
             EXPECT_EQ(s.histories, StringList{wxT("b")});
             EXPECT_EQ(s.excludeAddress, (StringList{wxT("c"), wxT("d")}));
         }},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" "Favorites=\xE6\x97\xA5\r\n",
         [](const TvProgSettings& s) { EXPECT_EQ(s.favorites, StringList{wxString::FromUTF8("日")}); }},
        {"UTF-16 LE byte-order mark", Bytes("\xFF\xFE" "F\0a\0v\0o\0r\0i\0t\0e\0s\0=\0\xE5\x65\r\0\n\0"),
         [](const TvProgSettings& s) { EXPECT_EQ(s.favorites, StringList{wxString::FromUTF8("日")}); }},
        {"UTF-16 BE byte-order mark", Bytes("\xFE\xFF\0F\0a\0v\0o\0r\0i\0t\0e\0s\0=\x65\xE5"),
         [](const TvProgSettings& s) { EXPECT_EQ(s.favorites, StringList{wxString::FromUTF8("日")}); }},
        {"UTF-32 LE byte-order mark", Bytes("\xFF\xFE\0\0H\0\0\0i\0\0\0s\0\0\0t\0\0\0o\0\0\0r\0\0\0i\0\0\0e\0\0\0s\0\0\0=\0\0\0x\0\0\0"),
         [](const TvProgSettings& s) { EXPECT_EQ(s.histories, StringList{wxT("x")}); }},
        {"empty values leave text fields empty", "DefaultUserId=\r\nHttpProxyAddress=\r\n",
         [](const TvProgSettings& s) {
             EXPECT_TRUE(s.defaultUserId.empty());
             EXPECT_TRUE(s.httpProxyAddress.empty());
         }},
        {"value keeps its blanks", "DefaultUserId= u 1 \r\n",
         [](const TvProgSettings& s) { EXPECT_EQ(s.defaultUserId, wxT(" u 1 ")); }},
        {"browser path of a missing file reads as empty", "DefaultBrowserPath=/nonexistent/browser\r\n",
         [](const TvProgSettings& s) { EXPECT_TRUE(s.defaultBrowserPath.empty()); }},
        {"browser path of an existing file is kept", "DefaultBrowserPath=/bin/sh\r\n",
         [](const TvProgSettings& s) { EXPECT_EQ(s.defaultBrowserPath, wxT("/bin/sh")); }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that no case sees the file of the one before.
        ScopedAppData app;
        ASSERT_TRUE(WriteTvProgSettings(TvProgSettings()));  // creates the folder
        WriteFile(app.settingsFile(), c.file);
        c.check(ReadBack());
    }
}

TEST(Settings, ReadingTwiceLeavesListsAsAfterTheFirstRead)
{
    ScopedAppData app;
    ASSERT_TRUE(WriteTvProgSettings(Sample()));
    TvProgSettings s;
    ASSERT_TRUE(ReadTvProgSettings(s));
    // Repeated list keys append within one read, so a read has to empty the lists before it
    // starts. Otherwise the two favourites of Sample would be four after this call.
    ASSERT_TRUE(ReadTvProgSettings(s));
    EXPECT_EQ(s.favorites, Sample().favorites);
    EXPECT_EQ(s.histories, Sample().histories);
    EXPECT_EQ(s.excludeAddress, Sample().excludeAddress);
}

TEST(Settings, MissingFileGivesDefaultsButKeepsProxyFields)
{
    ScopedAppData app;
    TvProgSettings s = Sample();
    // Nothing was written in this folder, yet the read counts as successful. The record starts out
    // filled so that cleared fields can be told from untouched ones.
    ASSERT_TRUE(ReadTvProgSettings(s));
    EXPECT_TRUE(s.favorites.empty());
    EXPECT_TRUE(s.defaultUserId.empty());
    EXPECT_FALSE(s.saveUserInfo);
    EXPECT_EQ(s.httpProxyAddress, wxT("proxy.local"));  // untouched by a read without file
    EXPECT_TRUE(s.useProxySettings);
}

TEST(Settings, NoSettingsFolderMeansFalseAndAnUntouchedRecord)
{
    Testing::TempDir dir;
    // A regular file where the folder would have to be created.
    WriteFile(dir.file("file"), "x");
    // The path names a regular file, and no folder can be made beneath one, whoever runs the test,
    // root included.
    Testing::ScopedEnv env("APPDATA", dir.file("file").c_str());
    EXPECT_TRUE(GetLocalAppDataPath().empty());
    TvProgSettings s = Sample();
    EXPECT_FALSE(ReadTvProgSettings(s));
    // Unlike the missing file above, which empties the lists, a missing folder leaves them as they
    // were.
    EXPECT_EQ(s.favorites, Sample().favorites);
    EXPECT_FALSE(WriteTvProgSettings(s));
}

TEST(Settings, FailedWriteReportsFalseAndKeepsTheOldFile)
{
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    ScopedAppData app;
    ASSERT_TRUE(WriteTvProgSettings(Sample()));
    std::string before = ReadFile(app.settingsFile());
    std::string folder = app.path() + "/Tolvane/Standalone";
    // Read and enter, but no write: new files can neither be created in the folder nor renamed
    // into place. The bits are restored right after the attempt.
    chmod(folder.c_str(), 0500);
    EXPECT_FALSE(WriteTvProgSettings(TvProgSettings()));
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(ReadFile(app.settingsFile()), before);
}

TEST(Settings, FullDiskReportsFalseAndKeepsTheOldFile)
{
    // A file-size limit in a child makes every write past 16 bytes fail, as a
    // full disk would.
    ScopedAppData app;
    ASSERT_TRUE(WriteTvProgSettings(Sample()));
    std::string before = ReadFile(app.settingsFile());
    // The limit applies to a whole process and an ordinary user cannot raise a lowered hard limit
    // again, so it is set in a child and the test process stays free of it.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The signal's default action would kill the child at the limit. Ignored, it lets the
        // write call fail with an error that the code under test has to notice.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {16, 16};
        setrlimit(RLIMIT_FSIZE, &lim);
        TvProgSettings big = Sample();
        // Leaves without running destructors or exit handlers, which belong to the parent's copy
        // of the test. The exit code carries the result: 1 for a reported failure, 0 for a claimed
        // success.
        _exit(WriteTvProgSettings(big) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Tells a child that ran to its end from one killed by a signal, whose exit code would mean
    // nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a write that could not store the data reported success";
    EXPECT_EQ(ReadFile(app.settingsFile()), before);
}

// Kills a child at varying moments while it swaps two settings texts without pause. Whatever the
// moment, the file must equal one of the two texts in full, which holds only if a new text
// replaces the old one in a single step.
TEST(Settings, KillDuringWritesNeverLeavesATornOrMissingFile)
{
    ScopedAppData app;
    TvProgSettings a = Sample();
    TvProgSettings b;
    // Two hundred addresses make this text far longer than the other, so a cut or mixed file
    // matches neither.
    for (int i = 0; i < 200; ++i) b.histories.push_back(wxString::Format(wxT("http://site%d.example/path"), i));
    ASSERT_TRUE(WriteTvProgSettings(a));
    const std::string textA = FormatTvProgSettings(a);
    const std::string textB = FormatTvProgSettings(b);
    const std::string folder = app.path() + "/Tolvane/Standalone";
    // The fixed seed repeats the same row of delays in each run, though the point reached in the
    // child still varies with the machine.
    std::mt19937 rng(12345);
    for (int round = 0; round < 25; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Has no way out: the child ends by SIGKILL alone, which cannot be caught and so gives
            // it no chance to tidy up.
            for (;;) {
                WriteTvProgSettings(b);
                WriteTvProgSettings(a);
            }
        }
        // Waits between 1000 and 20999 microseconds, long enough in most rounds for the child to
        // be somewhere inside a write.
        usleep(1000 + rng() % 20000);
        kill(pid, SIGKILL);
        // Once this returns the child is gone, so nothing changes the file while it is read below.
        waitpid(pid, nullptr, 0);
        std::string now = ReadFile(app.settingsFile());
        ASSERT_TRUE(now == textA || now == textB) << "round " << round << ": torn file of " << now.size() << " bytes";
        // Every write clears what earlier killed writes left: one at most remains.
        ASSERT_LE(Temporaries(folder), 1) << "round " << round;
    }
    // The next start leaves nothing behind that a finished write would not.
    TvProgSettings s;
    // No write follows the last kill, so a temporary left by it has to be cleared by this read.
    ASSERT_TRUE(ReadTvProgSettings(s));
    EXPECT_EQ(Temporaries(folder), 0);
}

// A text, the set of separator characters, each of which splits by itself, and the pieces expected
// in order.
struct SplitCase {
    const char* text;
    const char* delims;
    std::vector<const char*> pieces;
};

TEST(Settings, SplitString)
{
    const SplitCase cases[] = {
        {"", "|", {}},
        {"abc", "|", {"abc"}},
        {"a|b", "|", {"a", "b"}},
        {"a||b", "|", {"a", "", "b"}},
        {"a|", "|", {"a", ""}},
        {"|", "|", {"", ""}},
        {"a;b|c", ";|", {"a", "b", "c"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The entry already in the list must stay in front, as SplitString appends. For "a||b" it
        // returns 3, the new pieces, while the list then holds 4; hence the + 1 in the checks
        // below.
        StringList list = {wxT("kept")};
        int n = SplitString(wxString::FromUTF8(c.text), wxString::FromUTF8(c.delims), list);
        ASSERT_EQ(n, static_cast<int>(c.pieces.size()));
        ASSERT_EQ(list.size(), c.pieces.size() + 1);
        for (size_t i = 0; i < c.pieces.size(); ++i) EXPECT_EQ(list[i + 1], wxString::FromUTF8(c.pieces[i]));
    }
    // Joining keeps the empty entry as two neighbouring separators, which SplitString turns back
    // into an empty piece.
    EXPECT_EQ(JoinString({wxT("a"), wxT(""), wxT("b")}, wxT(";")), wxT("a;;b"));
    EXPECT_EQ(JoinString({}, wxT("|")), wxT(""));
}
