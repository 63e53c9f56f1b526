// The Linux platform layer: the code-page conversion every narrow text goes
// through, the folder rules, and the trace record's wire form.
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <unistd.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

struct AnsiCase {
    const char* name;
    const wchar_t* text;
    std::string bytes;
};

TEST(AnsiCodePage, ConvertsTheJapaneseWindowsCodePage)
{
    const AnsiCase cases[] = {
        {"ASCII", L"toid=w.WSign&a=1", "toid=w.WSign&a=1"},
        {"kanji", L"設定", "\x90\xDD\x92\xE8"},
        {"hiragana", L"あ", "\x82\xA0"},
        {"half-width katakana", L"ｱｲ", "\xB1\xB2"},
        {"full-width tilde", L"～", "\x81\x60"},
        {"NEC special", L"①", "\x87\x40"},
        {"IBM extension", L"髙", "\xFB\xFC"},
        {"empty", L"", ""},
    };
    for (const AnsiCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Platform::ToAnsi(c.text), c.bytes);
        EXPECT_EQ(Platform::FromAnsi(c.bytes), wxString(c.text));
    }
}

TEST(AnsiCodePage, CharactersWithoutAFormBecomeQuestionMarks)
{
    const AnsiCase cases[] = {
        {"euro sign", L"a€b", "a?b"},
        {"outside the BMP", L"x\U0001F600y", "x?y"},
        {"mixed with kanji", L"設€", "\x90\xDD?"},
    };
    for (const AnsiCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Platform::ToAnsi(c.text), c.bytes);
    }
}

TEST(AnsiCodePage, UndecodableBytesAreDropped)
{
    const AnsiCase cases[] = {
        {"undefined byte", L"AB", "A\xFF" "B"},
        {"lead byte at the end", L"A", "A\x82"},
        {"good text around a bad byte", L"あい", "\x82\xA0\xFF\x82\xA2"},
    };
    for (const AnsiCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Platform::FromAnsi(c.bytes), wxString(c.text));
    }
}

TEST(Folders, ApplicationDataFolderRules)
{
    struct Case {
        const char* name;
        const char* appData;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"APPDATA first", "/a/appdata", "/x/config", "/home/u", "/a/appdata"},
        {"then XDG_CONFIG_HOME", nullptr, "/x/config", "/home/u", "/x/config"},
        {"empty values count as unset", "", "", "/home/u", "/home/u/.config"},
        {"then HOME", nullptr, nullptr, "/home/u", "/home/u/.config"},
        {"nothing known", nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv a("APPDATA", c.appData), x("XDG_CONFIG_HOME", c.xdg), h("HOME", c.home);
        EXPECT_EQ(Platform::AppDataFolder(), wxString::FromUTF8(c.expected));
    }
}

TEST(Folders, SystemConfigurationFoldersFollowXdgConfigDirs)
{
    struct Case {
        const char* name;
        const char* dirs;
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        {"unset: the XDG default", nullptr, {"/etc/xdg"}},
        {"empty: the XDG default", "", {"/etc/xdg"}},
        {"one folder", "/opt/site/xdg", {"/opt/site/xdg"}},
        {"most important first", "/etc/xdg/xdg-work:/etc/xdg", {"/etc/xdg/xdg-work", "/etc/xdg"}},
        // A relative entry would depend on the folder the client was started in.
        {"relative and empty entries are skipped", "::conf:/etc/xdg:./x:", {"/etc/xdg"}},
        {"nothing usable: no folder", "relative/only", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv dirs("XDG_CONFIG_DIRS", c.dirs);
        std::vector<wxString> expected;
        for (const char* e : c.expected) expected.push_back(wxString::FromUTF8(e));
        EXPECT_EQ(Platform::SystemConfigFolders(), expected);
    }
}

TEST(Folders, MakeFoldersCreatesParentsAndFailsThroughAFile)
{
    TempDir dir;
    wxString nested = wxString::FromUTF8(dir.file("a/b/c"));
    EXPECT_TRUE(Platform::MakeFolders(nested));
    EXPECT_TRUE(wxDirExists(nested));
    EXPECT_TRUE(Platform::MakeFolders(nested));  // already there

    WriteFile(dir.file("plain"), "x");
    EXPECT_FALSE(Platform::MakeFolders(wxString::FromUTF8(dir.file("plain/sub"))));
    EXPECT_FALSE(Platform::MakeFolders(wxString()));
}

TEST(Folders, TemporaryFolderAndTraceSocket)
{
    {
        ScopedEnv t("TMPDIR", "/var/tmp/own");
        EXPECT_EQ(Platform::TempFolder(), wxT("/var/tmp/own"));
        ScopedEnv r("XDG_RUNTIME_DIR", nullptr);
        // Without a runtime folder the socket lives in a per-user folder of the temporary folder.
        EXPECT_EQ(Platform::TraceSocketPath(),
                  "/var/tmp/own/TolvaneStandaloneClient-" + std::to_string(getuid()) + "/trace");
    }
    ScopedEnv t("TMPDIR", nullptr);
    EXPECT_EQ(Platform::TempFolder(), wxT("/tmp"));
    ScopedEnv r("XDG_RUNTIME_DIR", "/run/user/1234");
    EXPECT_EQ(Platform::TraceSocketPath(), "/run/user/1234/TolvaneStandaloneClient/trace");
}

TEST(TraceWire, RecordsSurviveTheRoundTrip)
{
    Platform::TraceRecord r;
    r.level = 6;
    r.file = "src/app/TvMainUrlFrame.cpp";
    r.line = 123;
    r.function = "Tolvane::TvMainUrlFrame::OpenTargetUrl";
    r.time = 1700000000;
    r.thread = 4242;
    r.message = wxT("url = https://例え.example/\r\n  second line\r\n");
    Platform::TraceRecord back;
    ASSERT_TRUE(Platform::DecodeTraceRecord(Platform::EncodeTraceRecord(r), back));
    EXPECT_EQ(back.level, r.level);
    EXPECT_EQ(back.file, r.file);
    EXPECT_EQ(back.line, r.line);
    EXPECT_EQ(back.function, r.function);
    EXPECT_EQ(back.component, "");
    EXPECT_EQ(back.time, r.time);
    EXPECT_EQ(back.thread, r.thread);
    EXPECT_EQ(back.message, r.message);

    for (const char* bad : {"", "6\nfile\n", "x\nf\n1\nfn\n\n1\n2\nmsg", "6\nf\nline\nfn\n\n1\n2\nmsg"}) {
        Platform::TraceRecord ignored;
        EXPECT_FALSE(Platform::DecodeTraceRecord(bad, ignored)) << bad;
    }
}

}  // namespace
