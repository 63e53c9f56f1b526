/*
 * Checks how a service setting is found: in the user's ini file, then in the system folders, then
 * among the built-in values, decided separately for each key. Tests set up a ScopedAppData before
 * they write files, since the paths are asked for afresh on every use, and then read through the
 * getters. Snapshots taken before and after show that reading changes nothing on disk. A system
 * file that cannot be used is left out whole; CheckSystemServiceConfig reports finding it, and
 * TakeServiceConfigNotice hands out its path once.
 */
#include "base/ServiceConfig.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using namespace Tolvane;
using Tolvane::Testing::ReadFile;
using Tolvane::Testing::ScopedAppData;
using Tolvane::Testing::ScopedEnv;
using Tolvane::Testing::TreeSnapshot;
using Tolvane::Testing::WriteFile;

namespace {

// Asked for on every call and not kept, because the path depends on the ScopedAppData in force.
// Call it only after that object has been made.
std::string IniPath() { return std::string(GetServiceConfigFilePath().utf8_str()); }

// Any failure of stat counts as absence. Links are followed, so a dangling one does not exist
// either.
bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Ties a key's name in the file to its getter and its built-in value, so that the lookup by name
// and the getter can be held against the same text.
struct Accessor {
    const char* key;
    wxString (*get)();
    const char* builtIn;
};

// The built-in values are those the service was built with; a change here breaks
// every exchange with a service that has not changed too.
const Accessor kAccessors[] = {
    {ServiceKeys::kDownloadSiteBase, GetDownloadSiteBase, "http://127.0.0.1:8080/"},
    // No built-in key: a site's key is that site's, and without one nothing is offered.
    {ServiceKeys::kDownloadSiteKey, GetDownloadSiteKey, ""},
    {ServiceKeys::kLogonKey, GetLogonCipherKey, "Tn5^Rb8*Ck3=Yh6~"},
    {ServiceKeys::kLogonIv, GetLogonCipherIv, "Qw7+Lp2#Zx9!Mv4&"},
    {ServiceKeys::kPasswordChangeKey, GetPasswordChangeCipherKey, "Np6&Xr3*Bm8#Kt1="},
    {ServiceKeys::kPasswordChangeIv, GetPasswordChangeCipherIv, "Ue2@Wq7!Ja4^Ls9+"},
    {ServiceKeys::kReissueKey, GetReissueCipherKey, "Gf1#Vk6+Ot3&Ea8*"},
    {ServiceKeys::kReissueIv, GetReissueCipherIv, "Hc4~Dz9^Sj2!Pw7@"},
    {ServiceKeys::kScriptKey, GetScriptCipherKey, "Lx8*Cn1@Wg6#Zd3+"},
    {ServiceKeys::kScriptIv, GetScriptCipherIv, "Ym5!Iu2=Rs7~Fb4^"},
};

}  // namespace

TEST(ServiceConfig, WithoutTheFileEveryKeyHasItsBuiltInValueAndNothingIsWritten)
{
    ScopedAppData app;
    ASSERT_FALSE(IniPath().empty());
    // A setting added to the defaults without a row in the table fails here, so none goes
    // untested.
    ASSERT_EQ(GetServiceSettingDefaults().size(), std::size(kAccessors));
    for (const Accessor& a : kAccessors) {
        SCOPED_TRACE(a.key);
        EXPECT_EQ(a.get(), wxString::FromUTF8(a.builtIn));
        EXPECT_EQ(GetServiceSetting(a.key), wxString::FromUTF8(a.builtIn));
    }
    // Reading must not leave a file of defaults behind: it would pin today's values for that user
    // against later built-in ones.
    EXPECT_FALSE(Exists(IniPath()));
}

TEST(ServiceConfig, FileValuesReplaceDefaultsKeyByKey)
{
    ScopedAppData app;
    const std::string content =
        "\xEF\xBB\xBF"                                   // a byte-order mark from an editor
        "# download site of the test lab\r\n"
        "DownloadSiteBase=https://dl.example.jp/tolvane\r\n"
        "; the logon key moved with the service\r\n"
        " LogonKey =Ab=cd=ef 12345678\r\n"               // blanks around the name; "=" inside the value
        "LogonIv=first\n"
        "LogonIv=\xE9\x8D\xB5\xE3\x81\xA7\xE3\x81\x99\n"  // the later line wins; UTF-8 text
        "UnknownKey=ignored\n"
        "no equals sign here\n"
        "\n"
        "ScriptIv= padded \n";
    WriteFile(IniPath(), content);

    struct Case {
        wxString (*get)();
        const char* expected;
    };
    // A line is split at its first "=", so the key's value keeps its other two. Blanks are dropped
    // around the name but kept in the value, as " padded " shows, while the CR of a line end is
    // not part of the value. The download address gains a slash.
    const Case cases[] = {
        {GetDownloadSiteBase, "https://dl.example.jp/tolvane/"},
        {GetLogonCipherKey, "Ab=cd=ef 12345678"},
        {GetLogonCipherIv, "鍵です"},
        {GetScriptCipherIv, " padded "},
        // Keys the file does not name keep their defaults.
        {GetPasswordChangeCipherKey, "Np6&Xr3*Bm8#Kt1="},
        {GetReissueCipherIv, "Hc4~Dz9^Sj2!Pw7@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.get(), wxString::FromUTF8(c.expected));
    }
    // Only known keys are answered. The file does hold a value for this one, yet the result is
    // empty.
    EXPECT_EQ(GetServiceSetting(wxT("UnknownKey")), wxString());
    // Byte for byte the same: comments, mixed line ends and the unknown key all outlive the
    // reading.
    EXPECT_EQ(ReadFile(IniPath()), content);
}

TEST(ServiceConfig, DownloadBaseIsUsableAsAPrefix)
{
    struct Case {
        const char* line;
        const char* base;
    };
    // A slash is added only where it is missing, so that a file name can be appended directly.
    // Names are matched by case, which is why the last line counts as unknown and the default
    // stays.
    const Case cases[] = {
        {"DownloadSiteBase=http://h:1/", "http://h:1/"},
        {"DownloadSiteBase=http://h:1", "http://h:1/"},
        // An empty value would make every address relative; the default applies.
        {"DownloadSiteBase=", "http://127.0.0.1:8080/"},
        {"downloadsitebase=http://other/", "http://127.0.0.1:8080/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new folder for each case, so that no line of the one before is left over.
        ScopedAppData app;
        WriteFile(IniPath(), std::string(c.line) + "\n");
        EXPECT_EQ(GetDownloadSiteBase(), wxString::FromUTF8(c.base));
    }
}

TEST(ServiceConfig, AnEditTakesEffectWithoutRestart)
{
    ScopedAppData app;
    // This first read matters: it gives the program the chance to keep the default. The second
    // must then find the new file all the same.
    EXPECT_EQ(GetReissueCipherKey(), wxT("Gf1#Vk6+Ot3&Ea8*"));
    WriteFile(IniPath(), "ReissueKey=changed\n");
    EXPECT_EQ(GetReissueCipherKey(), wxT("changed"));
}

// ---- the administrator's file for every user of the PC ----------------------

namespace {

// Makes the folder but not the file, and returns the path to write to. The system's file has the
// same name in each of its folders.
std::string SystemIni(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    return folder + "/TolvaneService.ini";
}

}  // namespace

TEST(ServiceConfig, UsersKeyWinsOverTheSystemsWhichWinsOverTheBuiltIn)
{
    struct Case {
        const char* name;
        const char* system;  // null: no system file
        const char* user;    // null: no file of the user's
        const char* logonKey;
        const char* downloadBase;
    };
    // The second case is the important one: the user's file names only LogonKey, so the download
    // address must still come from the system's file. A user's file does not hide the system's as
    // a whole.
    const Case cases[] = {
        {"system file alone", "LogonKey=from-system\nDownloadSiteBase=http://dl.corp/\n", nullptr, "from-system",
         "http://dl.corp/"},
        {"user file overrides one key", "LogonKey=from-system\nDownloadSiteBase=http://dl.corp/\n",
         "LogonKey=from-user\n", "from-user", "http://dl.corp/"},
        {"neither", nullptr, nullptr, "Tn5^Rb8*Ck3=Yh6~", "http://127.0.0.1:8080/"},
        {"user file alone", nullptr, "DownloadSiteBase=http://mine/\n", "Tn5^Rb8*Ck3=Yh6~", "http://mine/"},
        {"a comment in the system file is no value", "#LogonKey=commented\n", nullptr, "Tn5^Rb8*Ck3=Yh6~",
         "http://127.0.0.1:8080/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedAppData app;
        if (c.system) WriteFile(SystemIni(app.systemSettingsFolder()), c.system);
        if (c.user) WriteFile(IniPath(), c.user);
        // Taken after the files are written and before the first read, so a difference can come
        // only from the calls in between.
        const std::string systemBefore = TreeSnapshot(app.systemSettingsFolder());
        const std::string userBefore = TreeSnapshot(IniPath());
        EXPECT_EQ(GetLogonCipherKey(), wxString::FromUTF8(c.logonKey));
        EXPECT_EQ(GetDownloadSiteBase(), wxString::FromUTF8(c.downloadBase));
        EXPECT_EQ(GetReissueCipherIv(), wxT("Hc4~Dz9^Sj2!Pw7@")) << "a key neither file names";
        // A missing system file is the normal state and no reason for a notice, so this is false
        // in the cases without one too.
        EXPECT_FALSE(CheckSystemServiceConfig());
        EXPECT_EQ(TakeServiceConfigNotice(), wxString());
        EXPECT_EQ(TreeSnapshot(app.systemSettingsFolder()), systemBefore);
        EXPECT_EQ(TreeSnapshot(IniPath()), userBefore);
    }
}

TEST(ServiceConfig, TheMoreImportantSystemFolderWinsKeyByKey)
{
    ScopedAppData app;
    const std::string site = app.path() + "/site";
    const std::string vendor = app.path() + "/vendor";
    // The list runs from the most important folder to the least, parted by colons. The relative
    // entry between the two must be passed over without ending the search, or the vendor's folder
    // would never be reached.
    ScopedEnv dirs("XDG_CONFIG_DIRS", (site + ":relative/ignored:" + vendor).c_str());
    WriteFile(SystemIni(site + "/Tolvane/Standalone"), "LogonKey=site\n");
    WriteFile(SystemIni(vendor + "/Tolvane/Standalone"), "LogonKey=vendor\nLogonIv=vendor\n");
    EXPECT_EQ(GetLogonCipherKey(), wxT("site"));
    // The site's file exists but does not name LogonIv, so the search for this key goes on to the
    // vendor's file.
    EXPECT_EQ(GetLogonCipherIv(), wxT("vendor"));
}

TEST(ServiceConfig, AnUnusableSystemFileIsToldOnceAndCountsForNothing)
{
    using Tolvane::Testing::FileStandIn;
    struct Case {
        const char* name;
        FileStandIn kind;
        std::string bytes;
    };
    // The first two files begin with a perfectly good LogonKey line, which must not count either:
    // half a file could pair a new key with an old IV. The NUL is added as a character because it
    // would end a literal. The FIFO has no writer, so an ordinary open for reading would wait on
    // it.
    const Case cases[] = {
        // Some keys could be read, others not: none of them count.
        {"bytes that are no UTF-8", FileStandIn::Bytes, "LogonKey=from-system\nLogonIv=\xFF\xFE\n"},
        {"a NUL inside", FileStandIn::Bytes, std::string("LogonKey=from-system\nLogonIv=a") + '\0' + "b\n"},
        {"a folder under the file's name", FileStandIn::Folder, ""},
        {"a FIFO under the file's name", FileStandIn::Fifo, ""},
        {"a link to itself", FileStandIn::LinkLoop, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedAppData app;
        const std::string path = SystemIni(app.systemSettingsFolder());
        ASSERT_TRUE(Tolvane::Testing::PutFileStandIn(path, c.kind, c.bytes));
        // A key from the user's file, to show that the system's bad file does not take this one
        // down with it.
        WriteFile(IniPath(), "ReissueKey=from-user\n");
        const std::string systemBefore = TreeSnapshot(app.systemSettingsFolder());
        const std::string userBefore = TreeSnapshot(IniPath());

        // Comes before any getter, so the check itself has to find the bad file and not rely on an
        // earlier read. True means newly found.
        EXPECT_TRUE(CheckSystemServiceConfig()) << "not found out at the start";
        EXPECT_EQ(GetLogonCipherKey(), wxT("Tn5^Rb8*Ck3=Yh6~"));
        EXPECT_EQ(GetLogonCipherIv(), wxT("Qw7+Lp2#Zx9!Mv4&"));
        EXPECT_EQ(GetReissueCipherKey(), wxT("from-user")) << "the user's own file still counts";
        // The notice is the path itself, so that the user can be told which file to mend. Taking
        // it also clears it, as the second call below shows.
        EXPECT_EQ(TakeServiceConfigNotice(), wxString::FromUTF8(path.c_str()));
        // Read again and again (every exchange does): told once only.
        EXPECT_EQ(GetLogonCipherKey(), wxT("Tn5^Rb8*Ck3=Yh6~"));
        // False although the file is as bad as before: it has been reported already. The next case
        // brings a new file, and that one is reported again within the same process.
        EXPECT_FALSE(CheckSystemServiceConfig());
        EXPECT_EQ(TakeServiceConfigNotice(), wxString());
        // The bad file is neither mended, renamed nor removed; it stays as the administrator left
        // it.
        EXPECT_EQ(TreeSnapshot(app.systemSettingsFolder()), systemBefore);
        EXPECT_EQ(TreeSnapshot(IniPath()), userBefore);
    }
}
