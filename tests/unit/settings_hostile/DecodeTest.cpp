// How the bytes of a settings file become text: per line without a
// byte-order mark, what can be decoded with one, and whether anything was lost.
#include "base/SettingsText.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tolvane;

namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string text;  // UTF-8; U+FFFD where bytes formed no character
    bool complete;
};

template <size_t N>
std::string B(const char (&lit)[N])
{
    return std::string(lit, N - 1);
}

std::string Utf8(const wxString& s)
{
    wxScopedCharBuffer b = s.utf8_str();
    return std::string(b.data(), b.length());
}

}  // namespace

TEST(SettingsDecode, Table)
{
    const std::string ni = "\xE6\x97\xA5";   // 日
    const std::string a = "\xE3\x81\x82";    // あ
    const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
    const DecodeCase cases[] = {
        {"empty", "", "", true},
        {"a UTF-8 line beside a CP932 line keeps its text", "A=" + ni + "\r\nB=\x82\xA0\r\n", "A=" + ni + "\r\nB=" + a + "\r\n", true},
        {"a CP932 line first does not turn the next UTF-8 line into CP932", "B=\x93\xFA\nA=" + ni + "\n",
         "B=" + ni + "\nA=" + ni + "\n", true},
        {"CR line ends split the lines too", "B=\x82\xA0\rA=" + ni, "B=" + a + "\rA=" + ni, true},
        {"a line neither UTF-8 nor CP932 keeps its UTF-8 part", "A=" + ni + "\x80\r\nB=x", "A=" + ni + bad + "\r\nB=x", false},
        {"UTF-8 forms of surrogates are no UTF-8", "A=\xED\xA0\x80", "A=" + bad + bad + bad, false},
        {"NUL in a UTF-8 line", B("A=a\0b"), B("A=a\0b"), true},
        {"NUL in a CP932 line", B("A=\x82\xA0\0\x82\xA0"), "A=" + a + std::string(1, '\0') + a, true},
        {"UTF-8 mark: a bad byte spoils only itself", "\xEF\xBB\xBF" "A=" + ni + "\xFF\r\nB=" + ni,
         "A=" + ni + bad + "\r\nB=" + ni, false},
        {"UTF-16 BE surrogate pair", B("\xFE\xFF\xD8\x3D\xDE\x00"), "\xF0\x9F\x98\x80", true},
        {"UTF-16 LE unpaired low surrogate", B("\xFF\xFE\x00\xDC\x41\x00"), bad + "A", false},
        {"UTF-16 LE high surrogate before a plain unit", B("\xFF\xFE\x3D\xD8\x41\x00"), bad + "A", false},
        {"UTF-16 LE high surrogate at the end", B("\xFF\xFE\x41\x00\x3D\xD8"), "A" + bad, false},
        {"UTF-16 LE of odd length", B("\xFF\xFE\x41\x00\x42"), "A" + bad, false},
        {"UTF-32 BE beyond Unicode", B("\x00\x00\xFE\xFF\x00\x11\x00\x00\x00\x00\x00\x41"), bad + "A", false},
        {"UTF-32 LE with a short tail", B("\xFF\xFE\x00\x00\x41\x00\x00\x00\x42\x00"), "A" + bad, false},
        // Plain text is taken eight bytes and thousands of characters at a
        // time: characters straddling those steps decode as any other.
        {"a character across an eight-byte step", "A=12345" + ni + "b", "A=12345" + ni + "b", true},
        {"a bad byte ending an eight-byte step", "A=123456\x80\r\nB=x", "A=123456" + bad + "\r\nB=x", false},
        {"a character across a block of a long line", "A=" + std::string(4093, 'a') + ni + std::string(9000, 'b'),
         "A=" + std::string(4093, 'a') + ni + std::string(9000, 'b'), true},
        {"UTF-8 mark, a bad byte after a long plain run", "\xEF\xBB\xBF" + std::string(8191, 'a') + "\xFF" + "c",
         std::string(8191, 'a') + bad + "c", false},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedSettingsText d = DecodeSettingsText(c.bytes);
        EXPECT_EQ(Utf8(d.text), c.text);
        EXPECT_EQ(d.complete, c.complete);
    }
}

TEST(SettingsDecode, Utf8Validity)
{
    EXPECT_TRUE(IsValidUtf8("", 0));
    EXPECT_TRUE(IsValidUtf8("\xF4\x8F\xBF\xBF", 4));    // U+10FFFF
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80", 4));   // beyond U+10FFFF
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF", 2));           // overlong "/"
    EXPECT_FALSE(IsValidUtf8("\xE6\x97", 2));           // cut short
    EXPECT_FALSE(IsValidUtf8("\x97", 1));               // continuation alone
    EXPECT_FALSE(IsValidUtf8("abcdefghijklmno\x97", 16));  // after two plain words
    EXPECT_TRUE(IsValidUtf8("abcdefg\xE6\x97\xA5hijklmn", 17));  // across a word's end
    EXPECT_FALSE(IsValidUtf8("abcdefg\xE6\x97", 9));         // cut short after a word
}
