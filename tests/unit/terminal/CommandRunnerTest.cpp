// The query parsers fed by real child processes: a fake `wmic` early on PATH
// prints exactly the bytes of each case, with the tool's CR CR LF line ends
// and padding.
#include "terminal/CommandRunner.h"

#include "FakeTools.h"
#include "platform/Platform.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>

using namespace Tolvane;
using Tolvane::Testing::FakeTools;
using Tolvane::Testing::ScopedEnv;
using Tolvane::Testing::TempDir;
using Tolvane::Testing::WriteFile;

namespace {

// A fake wmic that prints the bytes of one file, whatever it is asked.
class FakeWmic : public ::testing::Test {
protected:
    // The script prints the file anew at each run, so a test can call Prints several times and get
    // a different answer from the same tool.
    void SetUp() override { tools.Install("wmic", "cat '" + tools.file("out") + "'"); }
    void Prints(const std::string& bytes) { WriteFile(tools.file("out"), bytes); }
    FakeTools tools;
};

int RegularFiles(const std::string& folder)
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

// Ends each line with CR CR LF, the last one too; an empty text gives a line holding nothing but
// the line end.
std::string Column(std::initializer_list<const char*> lines)
{
    std::string out;
    for (const char* l : lines) out += std::string(l) + "\r\r\n";
    return out;
}

}  // namespace

// One answer of the tool with the header asked for, the expected return value and the text
// expected after what the accumulator already held.
struct V2Case {
    const char* name;
    std::string output;
    const char* header;
    bool result;
    const char* appended;
};

class AppendV2 : public FakeWmic, public ::testing::WithParamInterface<V2Case> {};

// The accumulator starts as "pre:", so a call that replaces it, or touches it while returning
// false, shows up. The values are joined in sorted order: B2 and A1 under their own header give
// A1B2, while a first line that isn't the header asked for is sorted in with the rest, as in
// B2Other. A header followed only by blanks is still a success that appends nothing; a single line
// is not.
TEST_P(AppendV2, AppendsWhatTheRecipeTakes)
{
    const V2Case& c = GetParam();
    Prints(c.output);
    wxString acc = wxT("pre:");
    EXPECT_EQ(AppendWmicValueV2(wxT("wmic"), wxT("path Win32_BIOS get SerialNumber"),
                                wxString::FromUTF8(c.header), acc),
              c.result);
    EXPECT_EQ(acc, wxT("pre:") + wxString::FromUTF8(c.appended));
}

INSTANTIATE_TEST_SUITE_P(
    CommandRunner, AppendV2,
    ::testing::Values(
        V2Case{"PaddedHeaderValueAndBlankLine",
               Column({"SerialNumber  ", "ABC123        ", "              "}) + "\r\r\n",
               "SerialNumber", true, "ABC123"},
        V2Case{"SeveralValuesSorted", Column({"ProcessorId  ", "B2           ", "A1           "}),
               "ProcessorId", true, "A1B2"},
        V2Case{"OtherHeaderIsData", Column({"Other", "B2"}), "SerialNumber", true, "B2Other"},
        V2Case{"NullPropertyGivesNothing", Column({"SerialNumber  ", "              ", ""}),
               "SerialNumber", true, ""},
        V2Case{"OneLineMessageIsFalse", Column({"No Instance(s) Available."}), "SerialNumber", false,
               ""},
        // A longer message comes back through the same pipe and is parsed like data.
        V2Case{"LongerMessageIsData",
               Column({"Node - PC", "ERROR:", "Description = Invalid class.", ""}), "SerialNumber",
               true, "Description = Invalid class.ERROR:Node - PC"},
        V2Case{"NoOutput", "", "SerialNumber", false, ""},
        V2Case{"NonAsciiInTheAnsiCodePage", "Model\r\r\n\x93\xfa\x96\x7b  \r\r\n", "Model", true,
               "日本"}),
    [](const ::testing::TestParamInfo<V2Case>& info) { return std::string(info.param.name); });

struct V1Case {
    const char* name;
    std::string output;
    bool sortAll;
    const char* appended;
};

// No header name is passed to this recipe, so the form of the first line decides how much is
// taken. After a bare "ProcessorId" all values are appended, A1B2 when sorted and B2A1 as listed;
// after a padded one only B2, whatever the sort flag says.
class AppendV1 : public FakeWmic, public ::testing::WithParamInterface<V1Case> {};

TEST_P(AppendV1, AppendsWhatTheFirstRecipeTakes)
{
    const V1Case& c = GetParam();
    Prints(c.output);
    wxString acc;
    EXPECT_TRUE(AppendWmicValue(wxT("wmic"), wxT("CPU get ProcessorId"), acc, c.sortAll));
    EXPECT_EQ(acc, wxString::FromUTF8(c.appended));
}

INSTANTIATE_TEST_SUITE_P(
    CommandRunner, AppendV1,
    ::testing::Values(
        V1Case{"BareHeaderSorted", "ProcessorId\nB2  \r\nA1  \r\n", true, "A1B2"},
        V1Case{"BareHeaderAsListed", "ProcessorId\nB2  \r\nA1  \r\n", false, "B2A1"},
        // Padding or a carriage return after the header word: only the first value.
        V1Case{"PaddedHeaderFirstValueOnly", Column({"ProcessorId  ", "B2  ", "A1  ", ""}), true, "B2"},
        V1Case{"CarriageReturnHeader", "ProcessorId\r\nB2\r\nA1\r\n", true, "B2"},
        V1Case{"OtherQueryValueLine", Column({"SerialNumber  ", "X-1           ", ""}), false, "X-1"}),
    [](const ::testing::TestParamInfo<V1Case>& info) { return std::string(info.param.name); });

// One line can't hold both a header and a value, so it is no reading and the text gathered before
// stays as it was.
TEST_F(FakeWmic, AppendWmicValueWithOneLineIsFalse)
{
    Prints(Column({"No Instance(s) Available."}));
    wxString acc = wxT("kept");
    EXPECT_FALSE(AppendWmicValue(wxT("wmic"), wxT("OS get SerialNumber"), acc, true));
    EXPECT_EQ(acc, wxT("kept"));
}

// The header is dropped only when its line equals the name exactly. The padded one ends in blanks
// and two carriage returns, so it stays as a line of its own, as does the blank last line, which
// still holds its carriage returns.
TEST_F(FakeWmic, GetWmicLinesComparesTheHeaderAsPrinted)
{
    wxArrayString lines;
    Prints(Column({"SystemDrive  ", "C:           ", ""}));
    ASSERT_TRUE(GetWmicLines(wxT("wmic"), wxT("q"), wxT("SystemDrive"), lines));
    ASSERT_EQ(lines.size(), 3u);  // the padded header stays
    EXPECT_EQ(lines[0], wxT("SystemDrive  \r\r"));
    EXPECT_EQ(lines[2], wxT("\r\r"));

    Prints("SystemDrive\nC:\n");
    ASSERT_TRUE(GetWmicLines(wxT("wmic"), wxT("q"), wxT("SystemDrive"), lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], wxT("C:"));

    // Empty pieces don't count as lines, so this is a one-line answer. It returns false and keeps
    // the line although it equals the header, and the caller's array no longer holds the lines of
    // the previous call.
    Prints("lonely\n\n\n");
    EXPECT_FALSE(GetWmicLines(wxT("wmic"), wxT("q"), wxT("lonely"), lines));
    ASSERT_EQ(lines.size(), 1u);  // stored even when false
    EXPECT_EQ(lines[0], wxT("lonely"));
}

TEST_F(FakeWmic, GetWmicHashReadsNameValueLines)
{
    Prints(Column({"", "DeviceID=Disk #0, Partition #1  ", "Name  =  padded value  ", "=skipped",
                   "Empty=", "no pair here", "Twice=first", "Twice=second", ""}));
    WmicHash map;
    ASSERT_TRUE(GetWmicHash(wxT("path X assoc:list"), wxT("DeviceID"), map));
    // The size is checked before the lookups below, since looking up a missing name with [] would
    // add it. The four are DeviceID, Name, Empty and Twice; the line without a name and the one
    // without an equals sign give nothing.
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map[wxT("DeviceID")], wxT("Disk #0, Partition #1"));
    EXPECT_EQ(map[wxT("Name")], wxT("  padded value"));  // leading blanks of a value stay
    // Asks by count first: the lookup on the next line gives an empty string for a missing name
    // too, and so couldn't tell it from an empty value.
    EXPECT_EQ(map.count(wxT("Empty")), 1u);
    EXPECT_EQ(map[wxT("Empty")], wxString());
    EXPECT_EQ(map[wxT("Twice")], wxT("second"));

    Prints(Column({"No Instance(s) Available."}));
    // A one-line answer must leave what the caller already had in the map.
    WmicHash untouched{{wxT("k"), wxT("v")}};
    EXPECT_FALSE(GetWmicHash(wxT("q"), wxT("p"), untouched));
    EXPECT_EQ(untouched.size(), 1u);
}

// The text is cut at line feeds alone. Carriage returns and blanks stay in the pieces, so "\r" and
// three spaces count as lines while the two empty pieces after the first line fall away.
TEST(CommandRunner, OutputLinesDropEmptyPiecesOnly)
{
    const wxArrayString lines = SplitOutputLines(wxT("a\r\r\n\n\nb  \n\r\n   \n"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], wxT("a\r\r"));
    EXPECT_EQ(lines[1], wxT("b  "));
    EXPECT_EQ(lines[2], wxT("\r"));
    EXPECT_EQ(lines[3], wxT("   "));
    EXPECT_EQ(TrimRightAscii(wxT(" x \t\r\n\v\f")), wxT(" x"));
    EXPECT_EQ(StripAscii(wxT("\r\n x y \r")), wxT("x y"));
    // Characters from 127 up are never white space here (an ideographic space stays).
    EXPECT_EQ(StripAscii(wxString::FromUTF8("\xe3\x80\x80x\xe3\x80\x80")),
              wxString::FromUTF8("\xe3\x80\x80x\xe3\x80\x80"));
}

// The tool prints each argument in brackets. The quoted pair arrives as one argument without its
// quotes, and $(id) and ;x arrive as plain text, which a shell would have acted on.
TEST(CommandRunner, PopenCapturesBothStreamsAndSplitsArgumentsWithoutAShell)
{
    FakeTools tools;
    tools.Install("wmic", "for a; do printf '[%s]\\n' \"$a\"; done; echo 'to stderr' >&2");
    EXPECT_EQ(Popen(wxT("wmic"), wxT("path  \"two words\" $(id) ;x")),
              wxT("[path]\n[two words]\n[$(id)]\n[;x]\nto stderr\n"));
}

TEST(CommandRunner, LargeOutputDoesNotStallTheChild)
{
    FakeTools tools;
    // Far more than a pipe holds, written before the child can end.
    tools.Install("wmic", "head -c 700000 /dev/zero | tr '\\0' 'x'; echo; echo done");
    const wxString out = Popen(wxT("wmic"), wxT("big"));
    // 700000 letters, then a line feed and "done" with its own make six more. A caller that waited
    // for the child's end before reading would never return, as the child would be stuck on a full
    // pipe.
    EXPECT_EQ(out.size(), 700000u + 6u);
    EXPECT_TRUE(out.EndsWith(wxT("x\ndone\n")));
}

TEST(CommandRunner, CommandThatCannotStartGivesNothing)
{
    FakeTools tools;
    EXPECT_EQ(Popen(wxT("tolvane-no-such-command"), wxT("a b")), wxString());
    wxString acc;
    wxArrayString lines;
    WmicHash map;
    EXPECT_FALSE(AppendWmicValue(wxT("tolvane-no-such-command"), wxT("q"), acc, true));
    EXPECT_FALSE(AppendWmicValueV2(wxT("tolvane-no-such-command"), wxT("q"), wxT("h"), acc));
    EXPECT_FALSE(GetWmicLines(wxT("tolvane-no-such-command"), wxT("q"), wxT("h"), lines));
    EXPECT_TRUE(acc.empty());
    // A file on PATH that is not executable is not a command either.
    WriteFile(tools.folder() + "/bin/wmic", "#!/bin/sh\necho hi\n");
    ::chmod((tools.folder() + "/bin/wmic").c_str(), 0644);
    // Narrows PATH to the one folder with the non-executable file, so that no other wmic can
    // answer.
    ScopedEnv path("PATH", (tools.folder() + "/bin").c_str());
    EXPECT_FALSE(GetWmicHash(wxT("q"), wxT("p"), map));
}

TEST(CommandRunner, CommandsAreFoundBesideTheExecutableAfterPath)
{
    TempDir empty;
    ScopedEnv path("PATH", empty.path().c_str());
    // The test program itself serves as the program to find: it lies in the executable's folder
    // and is not in the empty folder that PATH names.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    EXPECT_EQ(Platform::ResolveProgram(self),
              std::string(Platform::ExecutableFolder().utf8_str()) + "/" + self);
    EXPECT_EQ(Platform::ResolveProgram("tolvane-no-such-command"), std::string());
}

TEST(CommandRunner, OwnWmicComesFromTheHelperFolderNeverFromPath)
{
    FakeTools foreign;  // first on PATH
    foreign.Install("wmic", "echo foreign");
    foreign.Install("tolvane-other-tool", "echo other");
    TempDir own;
    // Points the helper folder at an empty one. The foreign wmic is still first on PATH and could
    // run, yet the name must resolve to nothing.
    Tolvane::Testing::ScopedHelperFolder helpers(own.path());
    // Not in the helper folder: no reading at all rather than somebody else's.
    EXPECT_EQ(Platform::ResolveProgram("wmic"), std::string());
    EXPECT_EQ(Popen(wxT("wmic"), wxT("q")), wxString());

    WriteFile(own.file("wmic"), "#!/bin/sh\necho own\n");
    ::chmod(own.file("wmic").c_str(), 0755);
    EXPECT_EQ(Platform::ResolveProgram("wmic"), own.file("wmic"));
    EXPECT_EQ(Popen(wxT("wmic"), wxT("q")), wxT("own\n"));
    // Programs the client does not ship still come from PATH.
    EXPECT_EQ(Popen(wxT("tolvane-other-tool"), wxString()), wxT("other\n"));
}

namespace {

// Whether a process has ended (gone, or a zombie nobody has reaped yet).
bool Ended(const std::string& pid)
{
    // The command name stands in parentheses in this file and may itself contain one, so the state
    // letter is looked for after the last. An empty reading means the process is gone.
    const std::string stat = Tolvane::Testing::ReadFile("/proc/" + pid + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close, 4, ") Z ") == 0;
}

// Polls for up to five seconds, 500 times 10 ms, because a killed process may take a moment to
// disappear after the call that ended it has returned.
bool EndsSoon(const std::string& pid)
{
    for (int i = 0; i < 500 && !Ended(pid); ++i) ::usleep(10000);
    return Ended(pid);
}

}  // namespace

TEST(CommandRunner, ToolThatNeverEndsIsEndedWithEverythingItStarted)
{
    // In each script $0 is the path of the fake tool, so the pid lands beside it as wmic.pid. The
    // rows differ in what is left over: the tool itself, a child that keeps the pipe open after
    // the tool has exited, a tool that runs on with its output closed, and a process two levels
    // down.
    const struct {
        const char* name;
        const char* body;  // writes the pid of the process that would hold the pipe
    } cases[] = {
        {"ToolHangs", "echo started; echo $$ > \"$0.pid\"; exec sleep 600"},
        {"GrandchildKeepsThePipe", "sleep 600 & echo $! > \"$0.pid\"; echo started; exit 0"},
        {"ToolClosesItsOutputAndGoesOn", "echo $$ > \"$0.pid\"; exec >/dev/null 2>&1; exec sleep 600"},
        {"GrandchildOfAGrandchild", "sh -c 'sleep 600 & echo $! > \"$0.pid\"; wait' \"$0\" & exit 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTools tools;
        tools.Install("wmic", c.body);
        // The limit is 300 ms against sleeps of 600 seconds. Neither the tool's own exit nor a
        // closed pipe is enough to count as finished; the run is over only when both have
        // happened.
        const Platform::ProgramResult r =
            Platform::RunProgram({"wmic"}, Platform::OutputCapture::StdoutAndStderr, 300);
        EXPECT_TRUE(r.started);
        EXPECT_FALSE(r.waited);
        EXPECT_EQ(r.failure, "WaitResult:WAIT_TIMEOUT");
        EXPECT_EQ(r.output, "");  // half an answer is no reading
        const std::string pid = Tolvane::Testing::ReadFile(tools.folder() + "/bin/wmic.pid");
        ASSERT_FALSE(pid.empty());
        // Checks the process that was left over, not just the result: it has to be gone long
        // before its sleep would have ended.
        EXPECT_TRUE(EndsSoon(pid.substr(0, pid.find('\n'))));
    }
}

TEST(CommandRunner, ToolThatEndsInTimeKeepsItsOutput)
{
    FakeTools tools;
    tools.Install("wmic", "sleep 0.1; echo late but in time");
    const Platform::ProgramResult r =
        Platform::RunProgram({"wmic"}, Platform::OutputCapture::StdoutAndStderr, 20000);
    EXPECT_TRUE(r.waited);
    EXPECT_EQ(r.failure, "");
    EXPECT_EQ(r.output, "late but in time\n");
}

// Queries run side by side: each output stays whole and with its own command,
// however the children's writes interleave in time, and a command that cannot
// start or hangs spoils only its own result.
TEST(CommandRunner, ProgramsRunAtOnceKeepTheirOwnOutputs)
{
    FakeTools tools;
    // The first argument picks the behaviour and the second marks the output, so a mix-up between
    // commands shows in the text. The hanging one prints a line first, which must not appear in
    // its result.
    tools.Install("wmic",
                  "case \"$1\" in\n"
                  "hang) echo partial; exec sleep 600;;\n"
                  "slow) for i in 1 2 3; do echo \"$2 $i\"; sleep 0.05; done;;\n"
                  "big) head -c 200000 /dev/zero | tr '\\0' \"$2\"; echo \"$2 done\" >&2;;\n"
                  "esac");
    const std::vector<std::vector<std::string>> commands = {
        {"wmic", "slow", "a"}, {"wmic", "big", "b"}, {"tolvane-no-such-command"},
        {"wmic", "hang"},      {"wmic", "slow", "c"}};
    // The results come back in the order of the commands, not in the order in which they finish.
    // The limit leaves the slow commands ample time, three pauses of 0.05 seconds, and ends the
    // hanging one.
    const std::vector<Platform::ProgramResult> r =
        Platform::RunPrograms(commands, Platform::OutputCapture::StdoutAndStderr, 2000);
    ASSERT_EQ(r.size(), commands.size());
    EXPECT_EQ(r[0].output, "a 1\na 2\na 3\n");
    EXPECT_EQ(r[1].output, std::string(200000, 'b') + "b done\n");
    EXPECT_FALSE(r[2].started);
    EXPECT_EQ(r[2].failure, "CreateProcess is Error!");
    EXPECT_EQ(r[3].failure, "WaitResult:WAIT_TIMEOUT");
    EXPECT_EQ(r[3].output, "");
    EXPECT_EQ(r[4].output, "c 1\nc 2\nc 3\n");
    for (size_t i : {0, 1, 4}) {
        EXPECT_TRUE(r[i].waited) << i;
        EXPECT_EQ(r[i].exitStatus, 0) << i;
    }
    // Each text is one command line for the same program and is split into arguments as for a
    // single call; the answers keep the order of the texts.
    EXPECT_EQ(PopenAll(wxT("wmic"), {wxT("slow x"), wxT("slow y")}),
              (std::vector<wxString>{wxT("x 1\nx 2\nx 3\n"), wxT("y 1\ny 2\ny 3\n")}));
    EXPECT_TRUE(PopenAll(wxT("wmic"), {}).empty());
}

// Found and executable, yet the system cannot run it: the start fails with the
// system's reason, no child is left behind, and the programs beside it run.
TEST(CommandRunner, ProgramTheSystemCannotRunFailsToStart)
{
    TempDir dir;
    struct Case {
        const char* name;
        const char* content;
        const char* reason;
    };
    // Both files are executable, so looking for the program succeeds and the failure comes only
    // when the system tries to run it. The reason is the system's own error text, expected within
    // the detail.
    const Case cases[] = {
        {"garbage", "\x7f" "ELF but nothing more", "Exec format error"},
        {"no-interpreter", "#!/tolvane/no/such/interpreter\necho hi\n", "No such file or directory"},
    };
    std::vector<std::vector<std::string>> commands = {{"/bin/echo", "before"}};
    for (const Case& c : cases) {
        const std::string path = dir.path() + "/" + c.name;
        WriteFile(path, c.content);
        ::chmod(path.c_str(), 0755);
        commands.push_back({path});
    }
    commands.push_back({"/bin/echo", "after"});
    const std::vector<Platform::ProgramResult> r =
        Platform::RunPrograms(commands, Platform::OutputCapture::StdoutAndStderr, 5000);
    ASSERT_EQ(r.size(), commands.size());
    EXPECT_EQ(r.front().output, "before\n");
    EXPECT_EQ(r.back().output, "after\n");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Shifted by one because the echo that prints "before" is the first command.
        const Platform::ProgramResult& failed = r[i + 1];
        EXPECT_FALSE(failed.started);
        EXPECT_EQ(failed.failure, "CreateProcess is Error!");
        EXPECT_NE(failed.detail.find(cases[i].reason), std::string::npos) << failed.detail;
    }
    // Every child was reaped: none is left for this process to wait for.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD means there are no children at all; for one still running, waitpid would have
    // returned 0 instead. The test therefore relies on nothing else in this process having a
    // child.
    EXPECT_EQ(errno, ECHILD);
}

// A process started without standard output or error (a desktop launcher may
// leave them closed) still captures what its programs print: the pipe may be
// given descriptor 1 or 2 itself.
TEST(CommandRunner, OutputIsCapturedWhenTheCallerHasNoStandardStreams)
{
    // A new descriptor takes the lowest free number, so with 1 and 2 closed the pipe can land
    // there, where redirecting the child's output could overwrite or close it. With no stream left
    // to report on, the verdict goes out as the exit status.
    const auto run = [] {
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
        const Platform::ProgramResult r =
            Platform::RunProgram({"/bin/sh", "-c", "echo out; echo err >&2"}, Platform::OutputCapture::StdoutAndStderr);
        std::_Exit(r.output == "out\nerr\n" && r.exitStatus == 0 ? 0 : 1);
    };
    // The body runs in a process of its own, so the test runner keeps its standard streams.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

TEST(CommandRunner, ScriptRunsFromAPrivateFileThatIsRemoved)
{
    TempDir tmp;
    ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    // The script looks at its own file through $0: 600 means only the owner can read or write it,
    // and the folder is the one TMPDIR names. Its exit status of 3 doesn't discard the lines.
    const wxArrayString lines = RunVbScript(
        wxT("stat -c '%a' \"$0\"\n"
            "dirname \"$0\"\n"
            "printf 'a\\r\\nb\\n\\nlast'\n"
            "echo 'not captured' >&2\n"
            "exit 3\n"));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], wxT("600"));
    EXPECT_EQ(lines[1], wxString::FromUTF8(tmp.path().c_str()));
    EXPECT_EQ(lines[2], wxT("a"));
    EXPECT_EQ(lines[3], wxT("b"));
    // Unlike SplitOutputLines, this keeps an empty line, strips the carriage return before a line
    // feed, and also counts a last line that has no line end.
    EXPECT_EQ(lines[4], wxString());
    EXPECT_EQ(lines[5], wxT("last"));
    EXPECT_EQ(RegularFiles(tmp.path()), 0);

    // The file must also be removed after a script that fails and prints nothing.
    EXPECT_TRUE(RunVbScript(wxT("exit 1\n")).empty());
    EXPECT_EQ(RegularFiles(tmp.path()), 0);
}

TEST(CommandRunner, ScriptWithoutAWritableFolderGivesNothing)
{
    // The folder doesn't exist, so the script can't be written there. The result is an empty list,
    // the same as for a script that prints nothing.
    ScopedEnv tmpdir("TMPDIR", "/nonexistent/tolvane");
    EXPECT_TRUE(RunVbScript(wxT("echo x\n")).empty());
}
