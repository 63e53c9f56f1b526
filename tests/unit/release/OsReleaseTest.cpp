// The system's os-release file, read as the download reads it to choose the
// package for this release: what Debian writes, the shell's quoting, and
// files that are missing, endless, blocking, too long or odd.
#include "exchanges/PackageRelease.h"
#include "platform/OsRelease.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// VERSION_ID, VERSION and VERSION_CODENAME begin alike, and ID comes sixth, so a reader that
// matched only the start of a name would pick up the wrong line. The id has to come out as
// "debian" here and again where this text lies behind a link.
const char* const kBookworm =
    "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
    "VERSION=\"12 (bookworm)\"\nVERSION_CODENAME=bookworm\nID=debian\nHOME_URL=\"https://www.debian.org/\"\n"
    "SUPPORT_URL=\"https://www.debian.org/support\"\nBUG_REPORT_URL=\"https://bugs.debian.org/\"\n";

TEST(OsRelease, ReadsTheFieldsAsTheShellWould)
{
    // The last two members are what must come out. An empty text stands both for a name the file
    // lacks and for a value that is refused.
    struct Case {
        const char* name;
        std::string text;
        const char* id;
        const char* versionId;
    };
    // A doubtful value is dropped whole, not shortened: "debian gnu" gives no id rather than
    // "debian". The control-character text passes its length, 31, because a NUL inside it would
    // otherwise end the string; the octal escape takes three digits, so the bytes between the
    // quotes are 1, NUL, 2.
    const Case cases[] = {
        {"Debian 12 as shipped", kBookworm, "debian", "12"},
        {"Debian 13, no trailing line end", "ID=debian\nVERSION_ID=\"13\"", "debian", "13"},
        {"single quotes, comments, blank lines, indentation",
         "# os-release\n\n  ID='debian'\n\t# VERSION_ID=\"11\"\nVERSION_ID='12'  \n", "debian", "12"},
        {"CR LF line ends", "ID=debian\r\nVERSION_ID=\"13\"\r\n", "debian", "13"},
        {"the later of two lines", "ID=ubuntu\nID=debian\nVERSION_ID=12\nVERSION_ID=13\n", "debian", "13"},
        {"shell escapes in double quotes", "ID=\"deb\\\"ian\"\nVERSION_ID=\"1\\\\2\"\n", "deb\"ian", "1\\2"},
        {"words after the value, unclosed quote", "ID=debian gnu\nVERSION_ID=\"12\n", "", ""},
        {"names in other cases or with spaces", "id=debian\nVERSION_ID = 12\n", "", ""},
        {"control characters", std::string("ID=deb\x1b[2Jian\nVERSION_ID=\"1\0002\"\n", 31), "", ""},
        {"empty", "", "", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.file("os-release"), c.text);
        Platform::OsRelease release;
        // A caller may pass in a filled structure. The cases that expect an empty id fail if the
        // read leaves the earlier value standing.
        release.id = "stale";
        // The return value says only that the file could be read. It is true for the empty file
        // too, so callers have to look at the fields to learn whether a release was named.
        ASSERT_TRUE(Platform::ReadOsRelease(dir.file("os-release"), release));
        EXPECT_EQ(release.id, c.id);
        EXPECT_EQ(release.versionId, c.versionId);
    }
}

// A file put in the os-release file's place is read only when it is a regular
// file of a reasonable size: a pipe would hold the client until someone writes
// to it, a device may never end.
TEST(OsRelease, OnlyARegularFileOfBoundedSizeIsRead)
{
    TempDir dir;
    WriteFile(dir.file("real"), kBookworm);
    // A link is followed and what it leads to is judged, since /etc/os-release is itself a link on
    // Debian.
    ASSERT_EQ(symlink(dir.file("real").c_str(), dir.file("link").c_str()), 0);
    // Nobody ever opens this pipe for writing, so a plain blocking open for reading would not come
    // back.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    std::string atLimit = "ID=debian\nVERSION_ID=12\n";
    // Fills the file up to the limit exactly: the 24 bytes so far, "#", the filler and the line
    // end, hence the 2 taken off. The filler is a comment, so the values stay readable.
    atLimit += "#" + std::string(Platform::kMaxOsReleaseBytes - atLimit.size() - 2, 'x') + "\n";
    WriteFile(dir.file("at-limit"), atLimit);
    // One byte more, and that a blank line: nothing but the size can make this file fail.
    WriteFile(dir.file("over-limit"), atLimit + "\n");
    struct Case {
        std::string path;
        bool read;
    };
    const Case cases[] = {
        {dir.file("link"), true},       {dir.file("at-limit"), true}, {dir.file("over-limit"), false},
        {dir.file("missing"), false},   {dir.path(), false},          {dir.file("pipe"), false},
        {"/dev/zero", false},           {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Platform::OsRelease release;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Platform::ReadOsRelease(c.path, release), c.read);
        // The time is taken once the call has come back, so this catches a read that gives up on
        // the pipe or the device, but only after a long wait.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        // A refused file leaves the id empty, so a caller that overlooks the return value still
        // finds no release.
        EXPECT_EQ(release.id, c.read ? "debian" : "");
    }
}

TEST(OsRelease, TheFileIsTheSystemsUnlessTestsChooseOne)
{
    {
        // The chosen path is handed back as it stands. No such file need exist, for finding out
        // whether it can be read is left to ReadOsRelease.
        ScopedEnv chosen("TOLVANE_OS_RELEASE", "/somewhere/os-release");
        EXPECT_EQ(Platform::OsReleasePath(), "/somewhere/os-release");
    }
    // A variable that is set but empty counts as no choice. The cast gives both list elements the
    // same type, without which the loop's list would not compile.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnv chosen("TOLVANE_OS_RELEASE", unset);
        const std::string path = Platform::OsReleasePath();
        EXPECT_TRUE(path == "/etc/os-release" || path == "/usr/lib/os-release") << path;
        Platform::OsRelease release;
        // This reads the real file of the machine running the tests, so that machine must have one
        // in either place.
        EXPECT_TRUE(Platform::ReadOsRelease(path, release)) << path;
    }
}

TEST(PackageRelease, OnlyANumberedDebianReleaseHasPackages)
{
    struct Case {
        const char* id;
        const char* versionId;
        const char* suffix;  // null: none
        const char* name;
    };
    // The number goes into the suffix as text: "13" gives "+deb13u1". No list of known releases is
    // involved, as 14 shows. A leading zero, a point, four digits or a trailing blank is refused
    // rather than tidied up, and the id must match in case.
    const Case cases[] = {
        {"debian", "12", "+deb12u1", "Debian 12"},
        {"debian", "13", "+deb13u1", "Debian 13"},
        {"debian", "14", "+deb14u1", "Debian 14"},
        {"debian", "", nullptr, ""},  // testing and unstable have no number
        {"debian", "012", nullptr, ""},
        {"debian", "12.1", nullptr, ""},
        {"debian", "1234", nullptr, ""},
        {"debian", "12 ", nullptr, ""},
        {"Debian", "12", nullptr, ""},
        {"ubuntu", "24", nullptr, ""},
        {"raspbian", "12", nullptr, ""},
        {"", "12", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.versionId);
        Platform::OsRelease os;
        os.id = c.id;
        os.versionId = c.versionId;
        PackageRelease release;
        // A null suffix in the table also means that the call must return false; the suffix and
        // the name must then both be empty.
        EXPECT_EQ(PackageReleaseOf(os, release), c.suffix != nullptr);
        EXPECT_EQ(release.suffix, wxString(c.suffix ? c.suffix : ""));
        EXPECT_EQ(release.name, wxString(c.name));
    }
}

}  // namespace
