// Damaged and unusual settings files: what the reader makes of each, and that
// the next write (the user stars an address) never destroys what was there.
#include "base/Settings.h"
#include "base/SettingsFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Tolvane;
using Tolvane::Testing::ReadFile;
using Tolvane::Testing::ScopedAppData;
using Tolvane::Testing::WriteFile;

namespace {

// Each case puts one kind of object at the settings path in a fresh app data folder, takes a
// snapshot of it, reads it into a record and then tries to write that record back with one more
// favourite. Where the case is kept as is, the write must be refused, the snapshot must stay equal
// and the notice must come once. Otherwise the new text must land in the right file and read back
// equal. The second test shows that the refusal, once set by a damaged read, outlives a later read
// that finds nothing wrong.
enum class Kind { File, Unreadable, Folder, Fifo, TooLarge, Link, DanglingLink, LinkLoop };

// The table fills this by position, so the order of the fields matters. Only the File, Unreadable
// and Link cases use the bytes; the other kinds build their object without them.
struct DamagedCase {
    const char* name;
    Kind kind;
    std::string bytes;                   // content of the file (of the link's target)
    std::vector<std::string> favorites;  // what the reader makes of it, UTF-8
    std::string httpProxy;               // likewise for HttpProxyAddress=
    bool keptAsIs;                       // our write must leave the file alone
};

// Puts the byte-order mark FF FE first, then each unit with its low byte ahead: U+4F8B becomes 8B
// 4F. Units are not checked for pairing, which is what lets a lone surrogate through to the file.
std::string Utf16Le(const std::u16string& text)
{
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// The size is passed along because a favourite may hold a NUL, at which a plain C string would
// end.
wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

StringList Ws(const std::vector<std::string>& utf8)
{
    StringList out;
    for (const std::string& s : utf8) out.push_back(W(s));
    return out;
}

// What a path is on disk, in enough detail to see any replacement or change.
std::string Snapshot(const std::string& path)
{
    struct stat st;
    // lstat looks at the link itself, so a link that points nowhere is still reported as a link,
    // and only its target as "nothing".
    if (lstat(path.c_str(), &st) != 0) return "nothing";
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        ssize_t n = readlink(path.c_str(), target, sizeof target);
        // readlink adds no terminating NUL and returns -1 on failure, so the length comes from n
        // alone.
        std::string text(target, n > 0 ? static_cast<size_t>(n) : 0);
        // A relative target counts from the folder that holds the link, not from the working
        // directory.
        std::string resolved = text[0] == '/' ? text : path.substr(0, path.rfind('/') + 1) + text;
        // The recursion describes the target too, so a change behind the link shows as well. A
        // link naming itself would recurse without end, hence the comparison with its own file
        // name.
        return "link to " + text + " holding [" + (text == path.substr(path.rfind('/') + 1) ? "itself" : Snapshot(resolved)) + "]";
    }
    if (S_ISDIR(st.st_mode)) return "folder";
    // Returns before any attempt to read: opening a FIFO for reading can block until a writer
    // comes.
    if (S_ISFIFO(st.st_mode)) return "fifo";
    // The inode gives away a file replaced by another with the same bytes, and the time of change
    // one rewritten in place.
    std::string s = "file inode " + std::to_string(st.st_ino) + " size " + std::to_string(st.st_size) + " mtime " +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " mode " +
                    std::to_string(st.st_mode & 07777);
    // The content is added only where the owner may read it and it is short; for the rest the
    // fields above must do.
    if ((st.st_mode & S_IRUSR) && st.st_size < 4096) s += " bytes " + ReadFile(path);
    return s;
}

const std::string kJapanese = "http://\xE4\xBE\x8B\xE3\x81\x88.jp/\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8";  // http://例え.jp/ページ
const std::string kFffd = "\xEF\xBF\xBD";

std::vector<DamagedCase> Cases()
{
    std::u16string surrogate = u"Favorites=a|b";
    surrogate += char16_t(0xD800);
    surrogate += u"c\r\nHttpProxyAddress=p\r\n";
    // The last field is false where the text decodes whole or there is no text yet: 82 A0 is a
    // character in CP932, so that file may be rewritten, while 80 is none and its file must stay.
    // The NUL case gives its lengths by hand, 10 + 8 + 1 + 10 + 2 + 2 = 33 bytes, since the
    // literal alone would end at the NUL.
    return {
        {"no read permission", Kind::Unreadable, "Favorites=http://a.example/\r\n", {}, "", true},
        {"a folder under the file's name", Kind::Folder, "", {}, "", true},
        {"a FIFO under the file's name", Kind::Fifo, "", {}, "", true},
        {"larger than the reader takes", Kind::TooLarge, "", {}, "", true},
        {"UTF-16 of odd length", Kind::File,
         Utf16Le(u"Favorites=http://\u4F8B\u3048.jp/\u30DA\u30FC\u30B8|b\r\nHttpProxyAddress=p\r\n") + "X",
         {kJapanese, "b"}, "p", true},
        {"UTF-16 with an unpaired surrogate", Kind::File, Utf16Le(surrogate), {"a", "b" + kFffd + "c"}, "p", true},
        {"UTF-8 byte-order mark and a bad byte", Kind::File,
         "\xEF\xBB\xBF" "Favorites=" + kJapanese + "|x\xFFy\r\nHttpProxyAddress=p\r\n", {kJapanese, "x" + kFffd + "y"},
         "p", true},
        {"stray byte (a CP932 character) on another line", Kind::File,
         "Favorites=" + kJapanese + "\r\nHttpProxyAddress=p\x82\xA0\r\n", {kJapanese}, "p\xE3\x81\x82", false},
        {"stray byte that is no character in any encoding", Kind::File,
         "Favorites=" + kJapanese + "\r\nHttpProxyAddress=p\x80\r\n", {kJapanese}, "p" + kFffd, true},
        {"symbolic link into another folder", Kind::Link, "Favorites=http://a.example/\r\nHttpProxyAddress=p\r\n",
         {"http://a.example/"}, "p", false},
        {"symbolic link that points nowhere yet", Kind::DanglingLink, "", {}, "", false},
        {"symbolic link to itself", Kind::LinkLoop, "", {}, "", true},
        {"NUL inside a favourite", Kind::File, std::string("Favorites=http://a\0b.example/|c\r\n", 33),
         {std::string("http://a\0b.example/", 19), "c"}, "", false},
    };
}

}  // namespace

TEST(DamagedSettingsFile, OurWriteNeverDestroysIt)
{
    for (const DamagedCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        if (c.kind == Kind::Unreadable && geteuid() == 0) {
            std::printf("[ skipped  ] %s: root reads every file\n", c.name);
            continue;
        }
        // Made anew for each case: protection outlasts a single read, and a case that expects a
        // write to succeed must not inherit it from the case before.
        ScopedAppData app;
        ASSERT_FALSE(GetLocalAppDataPath().empty());
        const std::string file = app.settingsFile();
        const std::string elsewhere = app.path() + "/dotfiles/tolvane.ini";
        std::string written = file;  // where the new content must land
        switch (c.kind) {
            case Kind::File:
                WriteFile(file, c.bytes);
                break;
            case Kind::Unreadable:
                WriteFile(file, c.bytes);
                chmod(file.c_str(), 0);
                break;
            case Kind::Folder:
                ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
                break;
            case Kind::Fifo:
                ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
                break;
            case Kind::TooLarge:
                WriteFile(file, "Favorites=http://a.example/\r\n");
                // Grows the file to one byte past the bound. It still begins with a good Favorites
                // line, so a reader that took just the start would show a favourite where none is
                // expected.
                ASSERT_EQ(truncate(file.c_str(), static_cast<off_t>(kMaxSettingsFileSize) + 1), 0);
                break;
            case Kind::Link:
            case Kind::DanglingLink:
                ASSERT_EQ(mkdir((app.path() + "/dotfiles").c_str(), 0700), 0);
                if (c.kind == Kind::Link) WriteFile(elsewhere, c.bytes);
                // For the dangling case the target's folder exists but the file does not, so the
                // write can create it there.
                ASSERT_EQ(symlink("../../dotfiles/tolvane.ini", file.c_str()), 0);
                written = elsewhere;
                break;
            case Kind::LinkLoop:
                // The target is the settings file's own name, so following the link never arrives
                // at a file.
                ASSERT_EQ(symlink("TolvaneStandaloneClient.ini", file.c_str()), 0);
                break;
        }
        // Taken before the read, so that a change made by reading would show as well.
        const std::string before = Snapshot(file);

        TvProgSettings s;
        // The read reports success even for a file it cannot open or decode whole; the protection
        // checked below is what tells these cases apart.
        ASSERT_TRUE(ReadTvProgSettings(s));
        EXPECT_EQ(s.favorites, Ws(c.favorites));
        EXPECT_EQ(s.httpProxyAddress, W(c.httpProxy));
        EXPECT_EQ(IsTvProgSettingsFileProtected(), c.keptAsIs);

        s.favorites.insert(s.favorites.begin(), wxT("http://new.example/"));
        const bool wrote = WriteTvProgSettings(s);
        if (c.keptAsIs) {
            EXPECT_FALSE(wrote);
            EXPECT_EQ(Snapshot(file), before) << "the damaged file was changed";
            // Taking the notice also clears it, so the second call must find none.
            EXPECT_TRUE(TakeTvProgSettingsNotice()) << "the user was not told";
            EXPECT_FALSE(TakeTvProgSettingsNotice()) << "the user was told twice";
            // A refusal does not use up the protection: later writes are refused too.
            EXPECT_FALSE(WriteTvProgSettings(s)) << "a second write got through";
            EXPECT_EQ(Snapshot(file), before);
        } else {
            EXPECT_TRUE(wrote);
            EXPECT_FALSE(TakeTvProgSettingsNotice());
            EXPECT_EQ(ReadFile(written), FormatTvProgSettings(s));
            struct stat st;
            ASSERT_EQ(lstat(file.c_str(), &st), 0);
            // A writer that renamed its new file over the path would leave a plain file here and
            // the old content at the link's target.
            EXPECT_EQ(S_ISLNK(st.st_mode), c.kind == Kind::Link || c.kind == Kind::DanglingLink)
                << "the link was replaced by a file";
            TvProgSettings again;
            ASSERT_TRUE(ReadTvProgSettings(again));
            EXPECT_EQ(again.favorites, s.favorites);
            EXPECT_EQ(again.httpProxyAddress, s.httpProxyAddress);
        }
        if (c.kind == Kind::Unreadable) chmod(file.c_str(), 0600);
    }
}

TEST(DamagedSettingsFile, ProtectionLastsTheRunEvenWhenTheFileHeals)
{
    ScopedAppData app;
    ASSERT_FALSE(GetLocalAppDataPath().empty());
    // The byte 80 is a character in neither UTF-8 nor CP932, so this read loses something and sets
    // the protection.
    WriteFile(app.settingsFile(), "Favorites=a\x80\r\n");
    TvProgSettings s;
    ASSERT_TRUE(ReadTvProgSettings(s));
    ASSERT_TRUE(IsTvProgSettingsFileProtected());
    // Mended by hand while the client runs: the record in memory still lacks
    // what the damaged read could not show, so this run still writes nothing.
    WriteFile(app.settingsFile(), "Favorites=a\r\n");
    // This read finds nothing wrong, yet it must not lift the protection set by the first one.
    ASSERT_TRUE(ReadTvProgSettings(s));
    EXPECT_FALSE(WriteTvProgSettings(s));
    EXPECT_EQ(ReadFile(app.settingsFile()), "Favorites=a\r\n");
}
