// The identifier's reading loop, generations and script parsing, with a fake
// `wmic` that plays a prepared sequence of readings and logs every query, and
// the pauses seen through the pause seam (nobody waits).
#include "terminal/TerminalId.h"

#include "FakeTools.h"
#include "base/ServiceConfig.h"
#include "security/Ciphers.h"
#include "terminal/EncipheredScripts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace Tolvane;
using Tolvane::Testing::FakeTools;
using Tolvane::Testing::ReadFile;
using Tolvane::Testing::ScopedAppData;
using Tolvane::Testing::SeamRecorder;
using Tolvane::Testing::WriteFile;

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// Every query is logged. Reading n is the n-th time a query is asked (the
// queries of one reading run side by side, in no fixed order): it prints the
// n-th line of "readings" as its value (no output at all when that line is
// empty). The count of the query named in "first" is the readings made. The
// version query answers "version".
class ReadingSequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The version is kept for the process, so one read by an earlier test would otherwise hide
        // the version file written below.
        ForgetWinVersion();
        const std::string d = tools.folder();
        // Each distinct argument text has its own counter file, named by a checksum because the
        // text itself holds spaces and may hold quotes or slashes. Separate counters also let
        // queries running side by side count without disturbing each other. The version query
        // leaves before the counting, so it is logged but uses up no reading. Values are printed
        // as a padded column under a header, with \r\r\n line ends, so the parsing has to strip
        // both.
        tools.Install("wmic",
                      "d='" + d + "'\n"
                      "echo \"$*\" >> \"$d/log\"\n"
                      "if [ \"$*\" = 'path Win32_OperatingSystem get Version' ]; then\n"
                      "  printf 'Version     \\r\\r\\n%s  \\r\\r\\n\\r\\r\\n' \"$(cat \"$d/version\")\"; exit 0\n"
                      "fi\n"
                      "asked=\"$d/asked.$(printf '%s' \"$*\" | cksum | cut -d' ' -f1)\"\n"
                      "n=$(($(cat \"$asked\" 2>/dev/null || echo 0) + 1)); echo $n > \"$asked\"\n"
                      "if [ \"$*\" = \"$(cat \"$d/first\")\" ]; then echo $n > \"$d/count\"; fi\n"
                      "v=$(sed -n \"${n}p\" \"$d/readings\")\n"
                      "[ -n \"$v\" ] || exit 1\n"
                      "printf 'Value       \\r\\r\\n%s  \\r\\r\\n\\r\\r\\n' \"$v\"");
        // The fake reads this file anew at each version query, so a test can change the system's
        // version by rewriting it.
        WriteFile(tools.file("version"), "10.0.19045");
        // This must match the whole argument text of a query the chosen generation asks once per
        // reading, or no count is written. The default fits key versions 0 and 1; tests of other
        // generations overwrite it.
        WriteFile(tools.file("first"), "OS get SerialNumber");
    }
    void TearDown() override { ForgetWinVersion(); }

    void Readings(std::initializer_list<const char*> values)
    {
        std::string text;
        // One value per line, since the fake picks line n with sed. An empty value, or a reading
        // past the last line, makes the fake exit with 1 and print nothing.
        for (const char* v : values) text += std::string(v) + "\n";
        WriteFile(tools.file("readings"), text);
    }
    int ReadingsMade() { return std::atoi(ReadFile(tools.file("count")).c_str()); }
    std::vector<std::string> Log() { return Lines(ReadFile(tools.file("log"))); }

    FakeTools tools;
    ScopedAppData appData;  // the script key comes from the service settings
    SeamRecorder seams;
};

// The first generation's five queries each append the reading's value.
wxString FirstGenerationRaw(const char* value)
{
    wxString raw;
    for (int i = 0; i < 5; ++i) raw += wxString::FromUTF8(value);
    return raw;
}

}  // namespace

// One prepared run of the loop. On success there is one pause fewer than readings; when the loop
// gives up, a pause follows the last reading too.
struct LoopCase {
    const char* name;
    std::vector<const char*> readings;
    bool result;
    const char* agreed;  // the value the record is built from
    std::vector<long> pauses;
    int readingsMade;
};

class ReadingLoop : public ReadingSequence, public ::testing::WithParamInterface<LoopCase> {};

// Plays the prepared values to key version 1 and checks the outcome, the pauses and the number of
// readings. On success the record must hold hashes of the agreed value; on failure there must be
// one message and a request to end with status -1, which the seam records so that the test goes
// on.
TEST_P(ReadingLoop, ReadsUntilTwoReadingsAgree)
{
    const LoopCase& c = GetParam();
    std::string text;
    for (const char* v : c.readings) text += std::string(v) + "\n";
    WriteFile(tools.file("readings"), text);

    WinIdRecord record;
    record.pcid1 = wxT("untouched");
    EXPECT_EQ(GetWinId(wxT("1"), record), c.result);
    EXPECT_EQ(seams.pauses, c.pauses);
    EXPECT_EQ(ReadingsMade(), c.readingsMade);
    if (c.result) {
        const wxString raw = FirstGenerationRaw(c.agreed);
        EXPECT_EQ(record.marker1, wxT("W"));
        EXPECT_EQ(record.marker2, wxT("I"));
        // Both ids hash the same raw text in different wrappings. For the agreed value X, pcid1
        // hashes 1#(XXXXX)# and pcid2 hashes 2$[XXXXX]$.
        EXPECT_EQ(record.pcid1, Sha1Hex(wxT("1#(") + raw + wxT(")#")));
        EXPECT_EQ(record.pcid2, Sha1Hex(wxT("2$[") + raw + wxT("]$")));
        EXPECT_TRUE(seams.messages.empty());
    } else {
        // An ASSERT, because the lines below index the first message.
        ASSERT_EQ(seams.messages.size(), 1u);
        EXPECT_EQ(seams.messages[0].text, wxString::FromUTF8("識別番号の取得に失敗しました。"));
        EXPECT_EQ(seams.messages[0].title, wxString::FromUTF8("エラー"));
        EXPECT_EQ(seams.endStatuses, std::vector<int>{-1});
    }
}

// A reading is compared with the one just before it: X, Y, Y agrees on the third. The sixth value
// of FiveDifferent equals the fifth, so a loop that read once more would succeed; the case pins
// the limit at five readings.
INSTANTIATE_TEST_SUITE_P(
    TerminalId, ReadingLoop,
    ::testing::Values(
        LoopCase{"SameTwice", {"X", "X"}, true, "X", {500}, 2},
        LoopCase{"AgreeOnTheThird", {"X", "Y", "Y"}, true, "Y", {500, 3000}, 3},
        LoopCase{"AgreeOnTheFifth", {"A", "B", "C", "D", "D"}, true, "D", {500, 3000, 3000, 3000}, 5},
        LoopCase{"FiveDifferent",
                 {"A", "B", "C", "D", "E", "E"},
                 false,
                 "",
                 {500, 3000, 3000, 3000, 3000},
                 5}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// A key version that is not a whole number is turned down before any query runs. The caller gets
// false and an unchanged record, and the user sees no message, unlike after a failed reading.
TEST_F(ReadingSequence, KeyVersionThatIsNoNumberStartsNothing)
{
    Readings({"X", "X"});
    for (const char* version : {"abc", "", "1.5", "2x"}) {
        WinIdRecord record;
        record.pcid1 = wxT("untouched");
        EXPECT_FALSE(GetWinId(wxString::FromUTF8(version), record)) << version;
        EXPECT_EQ(record.pcid1, wxT("untouched"));
    }
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(seams.messages.empty());
    EXPECT_TRUE(seams.pauses.empty());
}

// firstQuery serves twice: it is the query whose askings are counted, and the one that must turn
// up in the log to show which recipe ran.
struct GenerationCase {
    const char* keyVersion;
    const char* firstQuery;
    bool includesInstallDate;  // on a system of version 10.0
};

class Generation : public ReadingSequence, public ::testing::WithParamInterface<GenerationCase> {};

TEST_P(Generation, KeyVersionPicksTheRecipe)
{
    const GenerationCase& c = GetParam();
    WriteFile(tools.file("first"), c.firstQuery);
    // Two equal readings let the loop succeed at its second pass, which the ASSERT below relies
    // on.
    Readings({"V", "V"});
    WinIdRecord record;
    ASSERT_TRUE(GetWinId(wxString::FromUTF8(c.keyVersion), record));
    const std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    bool first = false, installDate = false;
    // The queries of a reading are logged in no fixed order, so the whole log is searched instead
    // of its first entry.
    for (const std::string& q : log) {
        first |= q == c.firstQuery;
        installDate |= q == "path Win32_OperatingSystem get InstallDate";
    }
    EXPECT_TRUE(first);
    EXPECT_EQ(installDate, c.includesInstallDate);
}

// Versions 0 and 1 ask the same queries and differ in sorting, which the next test covers. The
// numbers 3, 5 and -1 all lead to the third recipe, so a number outside 0 to 2 is not an error
// here.
INSTANTIATE_TEST_SUITE_P(
    TerminalId, Generation,
    ::testing::Values(GenerationCase{"0", "OS get SerialNumber", false},
                      GenerationCase{"1", "OS get SerialNumber", false},
                      GenerationCase{"2", "path Win32_OperatingSystem get SerialNumber", true},
                      GenerationCase{"3", "path Win32_BIOS get Manufacturer", false},
                      GenerationCase{"5", "path Win32_BIOS get Manufacturer", false},
                      GenerationCase{"-1", "path Win32_BIOS get Manufacturer", false}));

TEST_F(ReadingSequence, FirstGenerationKeepsTheGroupsAsListedUnlessSorted)
{
    // Key version 0 keeps processors in the tool's order, 1 sorts them.
    tools.Install("wmic", "printf 'ProcessorId\\nB2\\nA1\\n'");
    // This fake answers each of the five queries with B2 and A1, so the group B2A1 appears five
    // times. Sorting works inside a group and not across the joined text, which gives A1B2 five
    // times below.
    EXPECT_EQ(GetPcIdFromWmic(false), wxT("B2A1B2A1B2A1B2A1B2A1"));
    EXPECT_EQ(GetPcIdFromWmic(true), wxT("A1B2A1B2A1B2A1B2A1B2"));
}

// What the fake prints as version, the number expected from it, and which optional parts the third
// generation should then query.
struct VersionCase {
    const char* printed;
    double version;
    bool osValues;     // third generation adds system serial, install date, BIOS description
    bool diskSerial;
};

class VersionRules : public ReadingSequence, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionRules, VersionDecidesTheThirdGenerationsParts)
{
    const VersionCase& c = GetParam();
    WriteFile(tools.file("version"), c.printed);
    WriteFile(tools.file("first"), "path Win32_BIOS get Manufacturer");
    Readings({"V"});
    // Asking for the version first checks its parsing and also leaves it stored for the recipe
    // called next.
    EXPECT_DOUBLE_EQ(GetWinVersion(), c.version);
    // The returned text is dropped, since the log alone shows which parts were asked for. A direct
    // call makes a single reading, so one prepared value is enough.
    GetPcIdFromWmicV3();
    bool os = false, disk = false;
    for (const std::string& q : Log()) {
        // The install date query stands for the whole group of system values, and the system drive
        // query for the disk serial, whose lookup starts with it.
        os |= q == "path Win32_OperatingSystem get InstallDate";
        disk |= q == "path Win32_OperatingSystem get SystemDrive";
    }
    EXPECT_EQ(os, c.osValues);
    EXPECT_EQ(disk, c.diskSerial);
}

// The system values are expected below 10.0 and the disk serial from 6.0 on, so 6.1 has both. An
// unreadable version becomes -1.0 and takes the same parts as 5.1.
INSTANTIATE_TEST_SUITE_P(TerminalId, VersionRules,
                         ::testing::Values(VersionCase{"10.0.19045", 10.0, false, true},
                                           VersionCase{"6.1.7601", 6.1, true, true},
                                           VersionCase{"5.1.2600", 5.1, true, false},
                                           // Unreadable: below 6.0 and below 10.0.
                                           VersionCase{"garbage", -1.0, true, false}));

TEST_F(ReadingSequence, VersionIsReadUntilTwoReadingsAgreeThenKept)
{
    WriteFile(tools.file("version"), "6.1.7601");
    EXPECT_DOUBLE_EQ(GetWinVersion(), 6.1);
    EXPECT_EQ(seams.pauses, std::vector<long>{500});  // "" then 6.1.7601 then 6.1.7601
    WriteFile(tools.file("version"), "10.0.1");
    // The file now says 10.0.1, but the stored number wins until ForgetWinVersion drops it.
    EXPECT_DOUBLE_EQ(GetWinVersion(), 6.1);  // kept for the process
    ForgetWinVersion();
    EXPECT_DOUBLE_EQ(GetWinVersion(), 10.0);
}

// Follows the chain from drive C: to its partition, then to the disk's serial number. Each answer
// supplies the DeviceID that the next query must contain.
TEST_F(ReadingSequence, SystemDiskSerialFollowsBothAssociations)
{
    // The shell takes the first matching pattern, so the two exact DeviceID patterns must stand
    // before the general one, which plays an unknown device: a complaint on stderr and no output.
    // Other queries exit with 1 and add nothing, which leaves the serial as the whole result.
    // Version 10.0.1 is high enough for the disk part to be asked.
    tools.Install("wmic",
                  "case \"$*\" in\n"
                  "'path Win32_OperatingSystem get Version') printf 'Version\\r\\r\\n10.0.1\\r\\r\\n';;\n"
                  "'path Win32_OperatingSystem get SystemDrive') printf 'SystemDrive  \\r\\r\\nC:           \\r\\r\\n\\r\\r\\n';;\n"
                  "*\"(DeviceID='C:')\"*) printf '\\r\\r\\nDeviceID=Disk #0, Partition #1  \\r\\r\\n\\r\\r\\n';;\n"
                  "*\"(DeviceID='Disk #0, Partition #1')\"*) printf '\\r\\r\\nSerialNumber=  S3R1AL  \\r\\r\\n\\r\\r\\n';;\n"
                  "*\"(DeviceID='\"*) echo 'No Instance(s) Available.' >&2;;\n"
                  "*) exit 1;;\n"
                  "esac");
    // The padded header and the blank line find no drive; the serial is stripped at both ends.
    EXPECT_EQ(GetPcIdFromWmicV3(), wxT("S3R1AL"));
}

// Lines as a script prints them, and the joined text expected. A --data-- line closes a group;
// lines after the last one form a final group of their own.
struct ScriptCase {
    const char* name;
    std::vector<const char*> lines;
    bool sortEveryGroup;
    const char* raw;
};

class ScriptValues : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptValues, JoinsTheGroups)
{
    wxArrayString lines;
    for (const char* l : GetParam().lines) lines.Add(wxString::FromUTF8(l));
    EXPECT_EQ(JoinScriptValues(lines, GetParam().sortEveryGroup), wxString::FromUTF8(GetParam().raw));
}

// With sortEveryGroup false, a closed group keeps its order while the final one is still sorted:
// B, A, marker, D, C gives BA and then CD. The marker counts even with text after it. Values are
// trimmed before the check for null, so " null " adds nothing and "x\r" becomes x.
INSTANTIATE_TEST_SUITE_P(
    TerminalId, ScriptValues,
    ::testing::Values(
        ScriptCase{"LaterGenerations", {"A", "--data--", "C", "B"}, true, "ABC"},
        ScriptCase{"LastGroupAlwaysSorted", {"A", "--data--", "C", "B"}, false, "ABC"},
        ScriptCase{"FirstGenerationUnsortedGroup", {"B", "A", "--data--"}, false, "BA"},
        ScriptCase{"SortedGroup", {"B", "A", "--data--"}, true, "AB"},
        ScriptCase{"NullAndBlankLinesAddNothing", {" null ", "", "  ", "x\r", "null", "--data--"}, true, "x"},
        ScriptCase{"MarkerWithTail", {"B", "A", "--data-- end", "D", "C"}, false, "BACD"},
        ScriptCase{"NothingPrinted", {"--data--", "--data--"}, true, ""}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

TEST(TerminalId, ProgramCarriesTheScriptsEncipheredUnderTheScriptKey)
{
    ScopedAppData appData;
    // The run needs TOLVANE_SOURCE_DIR set to the source tree, because the plain scripts are read
    // from there.
    const std::string dir = std::string(std::getenv("TOLVANE_SOURCE_DIR")) + "/src/terminal/scripts/";
    // A generation's cipher holds common.sh followed by its own script, in that order; the two
    // optional parts are enciphered alone.
    const struct {
        const char* cipher;
        std::vector<const char*> sources;
    } pieces[] = {
        {EncipheredScripts::kFirstGeneration, {"common.sh", "gen1.sh"}},
        {EncipheredScripts::kSecondGenerationBase, {"common.sh", "gen2.sh"}},
        {EncipheredScripts::kThirdGenerationBase, {"common.sh", "gen3.sh"}},
        {EncipheredScripts::kOperatingSystemPart, {"ospart.sh"}},
        {EncipheredScripts::kSystemDiskPart, {"diskpart.sh"}},
    };
    for (const auto& p : pieces) {
        std::string plain;
        for (const char* f : p.sources) plain += ReadFile(dir + f);
        const wxString cipher = wxString::FromAscii(p.cipher);
        bool ok = false;
        // The deciphered text must equal the joined sources exactly, so a changed script has to be
        // enciphered again before this passes. A failure names the last source, as common.sh is
        // shared by three pieces.
        EXPECT_EQ(GetDecStr(cipher, GetScriptCipherKey(), GetScriptCipherIv(), &ok),
                  wxString::FromUTF8(plain.c_str()))
            << p.sources.back();
        EXPECT_TRUE(ok);
    }
}

TEST_F(ReadingSequence, ScriptsUnderAnotherKeyReadNothingAndEndInTheMessage)
{
    // A settings file whose script key does not fit the enciphered pieces.
    const std::string config(GetServiceConfigFilePath().utf8_str());
    ASSERT_FALSE(config.empty());
    // The folder of the settings file may not exist yet. The single quotes keep a path with spaces
    // together in the shell.
    ASSERT_EQ(std::system(("mkdir -p \"$(dirname '" + config + "')\"").c_str()), 0);
    WriteFile(config, "ScriptKey=not the right key\n");
    tools.Install("wmic", "exit 1");
    EXPECT_EQ(GetPcIdFromVbs(true), wxString());
    EXPECT_EQ(GetPcIdFromVbsV3(), wxString());
    WinIdRecord record;
    // The readings are empty here. Two empty readings are equal, yet must not pass as agreement,
    // so the call ends in the failure message.
    EXPECT_FALSE(GetWinId(wxT("3"), record));
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_EQ(seams.messages[0].text, wxString::FromUTF8("識別番号の取得に失敗しました。"));
}
