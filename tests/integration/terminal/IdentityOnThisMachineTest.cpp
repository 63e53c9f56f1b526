// The identifier read on this machine through the real wmic stand-in (and,
// with the stand-in out of the way, through the enciphered scripts), and the
// stand-in's output checked line by line against the tool's format.
#include "terminal/CommandRunner.h"
#include "terminal/TerminalId.h"

#include "FakeTools.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <elf.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Tolvane;
using Tolvane::Testing::FakeTools;
using Tolvane::Testing::ReadFile;
using Tolvane::Testing::ScopedAppData;
using Tolvane::Testing::ScopedHelperFolder;
using Tolvane::Testing::SeamRecorder;
using Tolvane::Testing::ShellOutput;

namespace {

// With the variable unset this is an empty string, and StandIn then yields "/wmic".
std::string BinDir()
{
    const char* d = std::getenv("TOLVANE_BIN_DIR");
    return d ? d : "";
}

std::string StandIn() { return BinDir() + "/wmic"; }

// Splits at each blank and knows nothing of quotes, so "OS get SerialNumber" becomes the program
// path plus three arguments. A where clause stays one argument only while it holds no blank, and
// two blanks in a row would pass an empty argument.
Platform::ProgramResult Ask(const std::string& query, Platform::OutputCapture capture)
{
    std::vector<std::string> argv{StandIn()};
    size_t start = 0;
    while (start < query.size()) {
        size_t end = query.find(' ', start);
        if (end == std::string::npos) end = query.size();
        // The piece runs up to the blank, and the next one starts just after it. For the last word
        // end is the query's size, so start passes it and the loop ends.
        argv.push_back(query.substr(start, end - start));
        start = end + 1;
    }
    return Platform::RunProgram(argv, capture);
}

// Splits at the tool's line end of two carriage returns and a line feed. "A\r\r\n\r\r\n" gives "A"
// and an empty string, and empty output gives no lines at all.
std::vector<std::string> CrCrLfLines(const std::string& out)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find("\r\r\n", start);
        if (end == std::string::npos) {
            // Text after the last line end is kept under a marker rather than dropped, so a
            // missing or differently written line end shows up in the comparisons of the callers.
            lines.push_back("UNTERMINATED:" + out.substr(start));
            break;
        }
        lines.push_back(out.substr(start, end - start));
        start = end + 3;
    }
    return lines;
}

// Takes off blanks only: a stray carriage return stays and makes the comparison fail.
std::string TrimRight(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Every column query the identifier sends, with the header it expects.
const std::pair<const char*, const char*> kColumnQueries[] = {
    {"OS get SerialNumber", "SerialNumber"},
    {"BIOS get Description", "Description"},
    {"BIOS get Manufacturer", "Manufacturer"},
    {"BIOS get SerialNumber", "SerialNumber"},
    {"CPU get ProcessorId", "ProcessorId"},
    {"path Win32_OperatingSystem get SerialNumber", "SerialNumber"},
    {"path Win32_BIOS get Description", "Description"},
    {"path Win32_BIOS get Manufacturer", "Manufacturer"},
    {"path Win32_BIOS get SerialNumber", "SerialNumber"},
    {"path Win32_Processor get ProcessorId", "ProcessorId"},
    {"path Win32_OperatingSystem get InstallDate", "InstallDate"},
    {"path Win32_ComputerSystemProduct get IdentifyingNumber", "IdentifyingNumber"},
    {"path Win32_ComputerSystemProduct get UUID", "UUID"},
    {"path Win32_ComputerSystem get Manufacturer", "Manufacturer"},
    {"path Win32_ComputerSystem get Model", "Model"},
    {"path CIM_PhysicalMemory get SerialNumber", "SerialNumber"},
    {"path Win32_OperatingSystem get Version", "Version"},
    {"path Win32_OperatingSystem get SystemDrive", "SystemDrive"},
};

// Where the program's relocated read-only data lies, relative to the start
// of its image: its GNU_RELRO segment.
bool RelroOf(const std::string& path, uint64_t& start, uint64_t& size)
{
    // Reads the 64-bit ELF header, then walks the program headers from e_phoff until the first
    // GNU_RELRO entry. On false, start and size are left as the caller set them.
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr ph{};
        in.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof ph));
        if (!in.read(reinterpret_cast<char*>(&ph), sizeof ph)) return false;
        if (ph.p_type == PT_GNU_RELRO) {
            start = ph.p_vaddr;
            size = ph.p_memsz;
            return true;
        }
    }
    return false;
}

// One line of /proc/<pid>/maps. The range is half open: from belongs to it, to does not. offset is
// the position in the mapped file, and path stays empty for anonymous memory.
struct Mapping {
    uint64_t from = 0, to = 0, offset = 0;
    std::string permissions, path;
};

// The process must still have its memory when this is called; once it has been torn down there is
// nothing to list. That is why the caller reads at the exit stop and not after the last wait.
std::vector<Mapping> MappingsOf(pid_t pid)
{
    std::vector<Mapping> mappings;
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Mapping m;
        std::string range, offset, device, inode;
        fields >> range >> m.permissions >> offset >> device >> inode >> m.path;
        // The addresses and the offset are hexadecimal without a prefix, hence base 16:
        // "1000-3000" gives from 0x1000 and to 0x3000.
        m.from = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        m.to = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        m.offset = std::stoull(offset, nullptr, 16);
        mappings.push_back(m);
    }
    return mappings;
}

}  // namespace

// The stand-in is linked static: no loader seals what its start-up relocated,
// so its C library's static start-up must. Looked at while it ends, its image
// still in place.
TEST(WmicStandIn, RelocatedDataIsReadOnlyWhileItRuns)
{
    uint64_t relroStart = 0, relroSize = 0;
    ASSERT_TRUE(RelroOf(StandIn(), relroStart, relroSize)) << "no relocated read-only data in " << StandIn();
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    // Protection works on whole pages, so the end is rounded down. With 4096-byte pages, a start
    // of 0x3d50 and a size of 0x200 end at 0x3f50, still in page 3, and the test is skipped; a
    // size of 0x2b0 ends at 0x4000, in page 4, and it goes on.
    if ((relroStart + relroSize) / page <= relroStart / page)
        GTEST_SKIP() << "the relocated data shares its only page with writable data";
    // The kernel lists mapped files by their resolved path, so the comparison with Mapping::path
    // needs the path without symbolic links.
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(StandIn().c_str(), resolved), nullptr);
    const std::string program = resolved;
    // In the sanitizer build the stand-in is a sanitized program, whose leak
    // check stops at its end when a tracer is attached: traced, it is checked
    // for its relocated data alone (its leaks are checked in every other run).
    std::vector<std::string> environment;
    // The old ASAN_OPTIONS entry is left out because a new one is added below; the environment
    // must not carry the name twice.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) environment.emplace_back(*e);
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
    // These pointers lead into the strings of environment, which must not change from here on. All
    // of it is built before the fork, so the child has nothing to allocate.
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // Makes the parent the tracer, so that a successful exec stops the child with SIGTRAP
        // before the new program runs its first instruction.
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execle(program.c_str(), "wmic", "os", "get", "version", static_cast<char*>(nullptr), envp.data());
        // _exit ends the child without running the exit handlers and buffer flushes it inherited
        // from the test program.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Where tracing is refused, the exec causes no stop and the first wait reports an ended child
    // instead.
    if (!WIFSTOPPED(status)) GTEST_SKIP() << "this system lets no process be traced";
    // Asks for one more stop early in the process's exit, when its start-up is long done but its
    // memory is still mapped. It has to be set while the child is stopped, before it is continued.
    ASSERT_EQ(ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT), 0);
    ASSERT_EQ(ptrace(PTRACE_CONT, pid, nullptr, nullptr), 0);
    std::vector<Mapping> mappings;
    for (;;) {
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (!WIFSTOPPED(status)) break;
        // An event stop carries the event number above the signal: shifted right by eight, the
        // status holds SIGTRAP in its low byte and PTRACE_EVENT_EXIT in the next one.
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            mappings = MappingsOf(pid);
            ptrace(PTRACE_CONT, pid, nullptr, nullptr);
        } else {
            // Any other stop is a signal on its way to the child. It is handed on, since
            // continuing with none would swallow it and change how the program runs.
            ptrace(PTRACE_CONT, pid, nullptr, WSTOPSIG(status));
        }
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    uint64_t base = 0;
    // The image starts at the lowest mapping of the file's offset 0. The addresses in the program
    // headers are counted from there.
    for (const Mapping& m : mappings)
        if (m.path == program && m.offset == 0 && (base == 0 || m.from < base)) base = m.from;
    ASSERT_NE(base, 0u) << "the program's image was not found in its mappings";
    // Division comes before multiplication and rounds down to a page: 0x3d50 with pages of 0x1000
    // gives 0x3000, which is added to the base.
    const uint64_t sealed = base + relroStart / page * page;  // its first whole page
    bool found = false;
    for (const Mapping& m : mappings) {
        if (m.from <= sealed && sealed < m.to) {
            found = true;
            EXPECT_EQ(m.permissions.find('w'), std::string::npos)
                << "relocated data at " << std::hex << sealed << " is writable: " << m.permissions;
        }
    }
    // Without this, a page that lies in none of the mappings would pass with no permission ever
    // checked.
    EXPECT_TRUE(found);
}

TEST(WmicStandIn, PrintsEveryQueryInTheToolsColumnFormat)
{
    for (const auto& q : kColumnQueries) {
        SCOPED_TRACE(q.first);
        const Platform::ProgramResult r = Ask(q.first, Platform::OutputCapture::StdoutOnly);
        ASSERT_TRUE(r.started);
        if (r.output.empty()) continue;  // no instances (memory modules without root): said on stderr
        const std::vector<std::string> lines = CrCrLfLines(r.output);
        // The least a full answer holds is the header, one value and the closing blank line.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(TrimRight(lines.front()), q.second);
        EXPECT_EQ(lines.back(), "");  // the closing blank line
        const size_t width = lines.front().size();
        EXPECT_GE(width, std::string(q.second).size() + 2);  // padded by at least two blanks
        // The bound leaves out the closing blank line, which has no padding. Every other row must
        // be as wide as the header row and end in two blanks, as the widest value sets the width
        // for the column.
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_EQ(lines[i].size(), width) << lines[i];
            EXPECT_EQ(lines[i].substr(lines[i].size() - 2), "  ");
        }
    }
}

TEST(WmicStandIn, ValuesComeFromTheSystem)
{
    // Returns the first value under the header without its padding, or an empty string when the
    // answer has no second line.
    const auto value = [](const char* query) {
        const std::vector<std::string> lines =
            CrCrLfLines(Ask(query, Platform::OutputCapture::StdoutOnly).output);
        return lines.size() >= 2 ? TrimRight(lines[1]) : std::string();
    };
    EXPECT_EQ(value("path Win32_OperatingSystem get Version"), "10.0.0");
    EXPECT_EQ(value("path Win32_OperatingSystem get SystemDrive"), "/");
    const std::string id = ShellOutput("cat /etc/machine-id 2>/dev/null | cut -c1-20 | tr a-f A-F");
    // Twenty digits plus the line feed of the shell make 21 characters; a shorter or absent
    // machine-id leaves these two checks out. "0123456789ABCDEF0123" is expected as
    // "01234-56789-ABCDE-F0123".
    if (id.size() > 20) {
        EXPECT_EQ(value("OS get SerialNumber"), id.substr(0, 5) + "-" + id.substr(5, 5) + "-" +
                                                    id.substr(10, 5) + "-" + id.substr(15, 5));
        // The install date expected is the modification time of /etc/machine-id in UTC.
        EXPECT_EQ(value("path Win32_OperatingSystem get InstallDate") + "\n",
                  ShellOutput("date -u -r /etc/machine-id +%Y%m%d%H%M%S.000000+000"));
    }
    // Family/model/stepping of the signature agree with the kernel's view.
    const std::string pid = value("CPU get ProcessorId");
    ASSERT_EQ(pid.size(), 16u);
    // The last eight of the sixteen hexadecimal digits are the processor signature.
    const unsigned long eax = std::stoul(pid.substr(8), nullptr, 16);
    // The extended family counts only when the base family is 15. 0x000906EA gives 6; 0x00A20F12
    // gives 15 + 10 = 25.
    const int family = static_cast<int>((eax >> 8) & 0xF) +
                       (((eax >> 8) & 0xF) == 0xF ? static_cast<int>((eax >> 20) & 0xFF) : 0);
    EXPECT_EQ(std::to_string(family) + "\n",
              ShellOutput("awk -F': ' '/^cpu family/ { print $2; exit }' /proc/cpuinfo"));
}

TEST(WmicStandIn, FollowsTheSystemDiskAssociationsAsNameValueLines)
{
    // In mountinfo the fifth field is the mount point and the third the major:minor number. The
    // last match is kept, because a later mount on "/" covers an earlier one.
    const std::string root =
        ShellOutput("awk '$5 == \"/\" { mm = $3 } END { print mm }' /proc/self/mountinfo");
    const std::string partition =
        Ask("path Win32_LogicalDisk where (DeviceID='/') assoc:list "
            "/AssocClass:Win32_LogicalDiskToPartition /ResultClass:Win32_DiskPartition",
            Platform::OutputCapture::StdoutAndStderr)
            .output;
    // Not on a block device (an overlay in a container, "/" of a chroot that
    // the mount table does not show, no /sys): nothing to associate.
    const std::string majMin = root.substr(0, root.find('\n'));
    // Major number 0 marks a file system without a block device of its own: "0:45" is turned down,
    // while "259:2" goes on to the look into /sys.
    const bool blockBacked = !majMin.empty() && majMin.compare(0, 2, "0:") != 0 &&
                             !ReadFile("/sys/dev/block/" + majMin + "/uevent").empty();
    if (!blockBacked) {
        EXPECT_EQ(partition, "No Instance(s) Available.\r\r\n");
        return;
    }
    const std::vector<std::string> lines = CrCrLfLines(partition);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "");
    EXPECT_EQ(lines.back(), "");
    ASSERT_EQ(lines[2].compare(0, 9, "DeviceID="), 0) << lines[2];
    // Drops the nine characters of "DeviceID="; the rest names the partition in the second query,
    // as the identifier's own walk from drive to disk does.
    const std::string dev = lines[2].substr(9);
    const std::string disk =
        Ask("path Win32_DiskPartition where (DeviceID='" + dev +
                "') assoc:list /AssocClass:Win32_DiskDriveToDiskPartition /ResultClass:Win32_DiskDrive",
            Platform::OutputCapture::StdoutAndStderr)
            .output;
    // The line end in front makes sure that DeviceID begins a line and is not the tail of another
    // property's name.
    EXPECT_NE(disk.find("\r\r\nDeviceID="), std::string::npos) << disk;
    for (const std::string& l : CrCrLfLines(disk))
        EXPECT_TRUE(l.empty() || l.find('=') != std::string::npos) << l;
}

TEST(WmicStandIn, QueriesItCannotAnswerGetTheToolsMessagesOnStandardError)
{
    // Long, yet below the 128 KiB that Linux allows for a single argument, so the program still
    // starts.
    const std::string longName(70000, 'Q');
    const struct {
        std::string query;
        std::string stderrStart;
    } cases[] = {
        {"path Win32_NoSuchClass get Name", "Node - "},
        {"path Win32_BIOS get NoSuchProperty", "Node - "},
        {"NOSUCHALIAS get Name", "NOSUCHALIAS - Alias not found.\r\r\n"},
        {"path Win32_LogicalDisk where (DeviceID='Z:') assoc:list "
         "/AssocClass:Win32_LogicalDiskToPartition /ResultClass:Win32_DiskPartition",
         "No Instance(s) Available.\r\r\n"},
        {"path Win32_DiskPartition where (DeviceID='../../etc') assoc:list "
         "/AssocClass:Win32_DiskDriveToDiskPartition /ResultClass:Win32_DiskDrive",
         "No Instance(s) Available.\r\r\n"},
        // A clause that never closes leaves no verb; names far longer than any
        // the client sends are answered like short ones.
        {"path Win32_DiskPartition where (DeviceID='vda'", "Node - "},
        {"path Win32_DiskPartition where (DeviceID='" + longName + "') assoc:list "
         "/AssocClass:Win32_DiskDriveToDiskPartition /ResultClass:Win32_DiskDrive",
         "No Instance(s) Available.\r\r\n"},
        {longName + " get Name", longName + " - Alias not found.\r\r\n"},
        {"path Win32_BIOS get " + longName, "Node - "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.substr(0, 160));
        // Each query runs twice. Nothing on standard output alone, but the message when both
        // streams are captured, shows that it went to standard error.
        EXPECT_EQ(Ask(c.query, Platform::OutputCapture::StdoutOnly).output, "");
        const std::string both = Ask(c.query, Platform::OutputCapture::StdoutAndStderr).output;
        EXPECT_EQ(both.compare(0, c.stderrStart.size(), c.stderrStart), 0) << both.substr(0, 200);
    }
}

// Forgets the Windows version before and after each test, so that a version read with one test's
// tools cannot answer for the next. The fixture is built anew for each test, so messages and
// pauses recorded in seams belong to that test alone.
class ThisMachine : public ::testing::Test {
protected:
    void SetUp() override { ForgetWinVersion(); }
    void TearDown() override { ForgetWinVersion(); }

    // Two identifier readings of one key version: both succeed and agree.
    void ExpectSameRecordTwice(const char* keyVersion)
    {
        SCOPED_TRACE(keyVersion);
        WinIdRecord first, second;
        // A failed ASSERT leaves only this helper; the calling test goes on with its next key
        // version.
        ASSERT_TRUE(GetWinId(wxString::FromUTF8(keyVersion), first));
        ASSERT_TRUE(GetWinId(wxString::FromUTF8(keyVersion), second));
        EXPECT_EQ(first.marker1, wxT("W"));
        EXPECT_EQ(first.marker2, wxT("I"));
        EXPECT_EQ(first.pcid1.size(), 40u);
        // The two identifiers within a record must differ, while each must equal its counterpart
        // in the second reading.
        EXPECT_NE(first.pcid1, first.pcid2);
        EXPECT_EQ(first.pcid1, second.pcid1);
        EXPECT_EQ(first.pcid2, second.pcid2);
        // The recorder gathers over the whole test, so a message from an earlier key version fails
        // this too.
        EXPECT_TRUE(seams.messages.empty());
    }

    ScopedAppData appData;
    SeamRecorder seams;
};

TEST_F(ThisMachine, StandInGivesTheSameRecordTwice)
{
    ScopedHelperFolder helpers(BinDir());
    EXPECT_DOUBLE_EQ(GetWinVersion(), 10.0);
    for (const char* version : {"0", "1", "2", "3"}) ExpectSameRecordTwice(version);
    EXPECT_FALSE(GetPcIdFromWmicV3().empty());
    // Two readings per call, one short pause between them.
    EXPECT_EQ(seams.pauses.front(), 500);
}

TEST_F(ThisMachine, ScriptsStandInWhenTheToolGivesNothing)
{
    FakeTools tools;
    // The fake ends with status 1 and writes nothing, so every value found below has to come from
    // the scripts.
    tools.Install("wmic", "exit 1");  // found first, prints nothing
    EXPECT_EQ(GetPcIdFromWmicV3(), wxString());
    EXPECT_DOUBLE_EQ(GetWinVersion(), 10.0);  // from the version script
    const wxString raw = GetPcIdFromVbsV3();
    EXPECT_FALSE(raw.empty());
    // Asks a second time, since an identifier is of use only if the same machine yields it again.
    EXPECT_EQ(GetPcIdFromVbsV3(), raw);
    for (const char* version : {"0", "1", "2", "3"}) ExpectSameRecordTwice(version);
}

namespace {

// The recipes read one query after the other, as the tool would be asked one
// at a time: what the readings that run their queries side by side must equal.
wxString OneAfterAnother(int generation)
{
    // kColumnQueries holds the first generation's five queries, then the
    // later generations' eleven in the order of their table.
    wxString id;
    // Generations 0 and 1 share the first five rows and differ only in the last argument. For the
    // later ones, row r is entry 5 + r of the table: generation 2 takes entries 5 to 15, and
    // generation 3 leaves out 5, 6 and 10, which are the system's serial number, the BIOS
    // description and the install date.
    if (generation == 0 || generation == 1) {
        for (size_t row = 0; row < 5; ++row) AppendWmicValue(wxT("wmic"), kColumnQueries[row].first, id, generation == 1);
        return id;
    }
    // The third generation on a system of version 10: rows 3, 4, 5, 7 to 11.
    for (size_t row : generation == 2 ? std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}
                                      : std::vector<size_t>{2, 3, 4, 6, 7, 8, 9, 10})
        AppendWmicValueV2(wxT("wmic"), kColumnQueries[5 + row].first, kColumnQueries[5 + row].second, id);
    // The disk serials come after the column values and in the order of the drives; another order
    // would give another identifier.
    wxArrayString drives;
    GetWmicLines(wxT("wmic"), wxT("path Win32_OperatingSystem get SystemDrive"), wxT("SystemDrive"), drives);
    for (const wxString& line : drives) {
        WmicHash partitions, disks;
        GetWmicHash(wxT("path Win32_LogicalDisk where (DeviceID='") + StripAscii(line) +
                        wxT("') assoc:list /AssocClass:Win32_LogicalDiskToPartition /ResultClass:Win32_DiskPartition"),
                    wxT("DeviceID"), partitions);
        // A drive without a partition adds nothing. The key is looked up with count first because
        // the subscript of a hash map inserts a missing key.
        if (partitions.count(wxT("DeviceID")) == 0) continue;
        GetWmicHash(wxT("path Win32_DiskPartition where (DeviceID='") + StripAscii(partitions[wxT("DeviceID")]) +
                        wxT("') assoc:list /AssocClass:Win32_DiskDriveToDiskPartition /ResultClass:Win32_DiskDrive"),
                    wxT("SerialNumber"), disks);
        if (disks.count(wxT("SerialNumber")) != 0) id += StripAscii(disks[wxT("SerialNumber")]);
    }
    return id;
}

}  // namespace

TEST_F(ThisMachine, QueriesSideBySideReadWhatOneAfterAnotherReads)
{
    ScopedHelperFolder helpers(BinDir());
    // Fatal on purpose: the rows OneAfterAnother(3) reads are those for version 10, so on another
    // version the comparison would mean nothing.
    ASSERT_DOUBLE_EQ(GetWinVersion(), 10.0);
    EXPECT_EQ(GetPcIdFromWmic(false), OneAfterAnother(0));
    EXPECT_EQ(GetPcIdFromWmic(true), OneAfterAnother(1));
    EXPECT_EQ(GetPcIdFromWmicV2(), OneAfterAnother(2));
    EXPECT_EQ(GetPcIdFromWmicV3(), OneAfterAnother(3));
    // Two empty strings would also be equal, so the third generation's reading must hold
    // something.
    EXPECT_FALSE(OneAfterAnother(3).empty());
}
