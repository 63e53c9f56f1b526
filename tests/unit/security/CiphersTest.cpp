// The ciphers checked against an independent implementation: the openssl and
// sha1sum command-line tools. The service deciphers with a different library,
// so agreeing with our own inverse would prove nothing.
#include "security/Ciphers.h"

#include "FakeTools.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tolvane;
using Tolvane::Testing::ReadFile;
using Tolvane::Testing::ShellOutput;
using Tolvane::Testing::TempDir;
using Tolvane::Testing::WriteFile;

namespace {

// Key and IV are 16 characters each, so neither is padded nor cut. Some tests below spell out the
// same two texts for openssl, so a change here must be made there as well.
const wxString kKey = wxT("Lx8*Cn1@Wg6#Zd3+");
const wxString kIv = wxT("Ym5!Iu2=Rs7~Fb4^");

// The loop variable has to be unsigned: as a signed char, a byte such as 0x93 would be negative
// and index before the digits. Here it gives "93".
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// openssl's view of the key or IV bytes of a key text (padded with blanks, cut at 16).
std::string OpensslKey(const std::string& ascii)
{
    // Adding 16 blanks before cutting serves every length, even an empty text. "0123456789" ends
    // up with six blanks, and the result is always the 32 hex digits of a 128-bit key.
    return Hex((ascii + std::string(16, ' ')).substr(0, 16));
}

std::string OpensslDecrypt(const TempDir& dir, const wxString& base64, const std::string& key,
                            const std::string& iv)
{
    WriteFile(dir.file("in.b64"), std::string(base64.ToAscii()) + "\n");
    // With -K and -iv openssl takes the raw bytes and derives nothing from a password, so it
    // expects no salt header. Its error text is thrown away; a failed run shows as output that
    // differs from the expected bytes.
    return ShellOutput("openssl enc -d -aes-128-cbc -a -A -K " + OpensslKey(key) + " -iv " +
                 OpensslKey(iv) + " -in " + dir.file("in.b64") + " 2>/dev/null");
}

// Only line feeds are taken out. A carriage return in the cipher text would stay and upset the
// length checks.
std::string Unbroken(const wxString& text)
{
    std::string s(text.ToAscii());
    std::string out;
    for (char c : s)
        if (c != '\n') out += c;
    return out;
}

}  // namespace

struct EncCase {
    const char* name;
    wxString plain;          // what the client enciphers
    std::string ansiBytes;   // the bytes the service must get back
    std::string key;
    std::string iv;
    // Padding always adds 1 to 16 bytes, then every 3 bytes begun become 4 characters. 6 bytes of
    // text make 16, hence 24 characters; 40 make 48, hence 64; 200 make 208, hence 280.
    size_t base64Length;     // without line feeds
};

class EncryptAgainstOpenssl : public ::testing::TestWithParam<EncCase> {};

TEST_P(EncryptAgainstOpenssl, OpensslDecryptsWhatGetEncStrProduces)
{
    const EncCase& c = GetParam();
    TempDir dir;
    // Line breaks may change only the layout, so both forms must have the same length once
    // unbroken and decipher to the same bytes.
    for (bool breaks : {false, true}) {
        SCOPED_TRACE(breaks ? "with line breaks" : "one line");
        const wxString enc = GetEncStr(c.plain, wxString::FromUTF8(c.key.c_str()),
                                       wxString::FromUTF8(c.iv.c_str()), breaks);
        EXPECT_EQ(Unbroken(enc).size(), c.base64Length);
        EXPECT_EQ(OpensslDecrypt(dir, wxString::FromAscii(Unbroken(enc).c_str()), c.key, c.iv),
                  c.ansiBytes);
        // And our own inverse reads both forms.
        bool ok = false;
        EXPECT_EQ(GetDecStr(enc, wxString::FromUTF8(c.key.c_str()),
                            wxString::FromUTF8(c.iv.c_str()), &ok),
                  c.plain);
        EXPECT_TRUE(ok);
    }
}

// The lambda turns each case's name into part of the test's name, so names must be unique and hold
// no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Ciphers, EncryptAgainstOpenssl,
    ::testing::Values(
        EncCase{"ShortText", wxT("user01"), "user01", "Lx8*Cn1@Wg6#Zd3+", "Ym5!Iu2=Rs7~Fb4^", 24},
        // A whole block gets a whole block of padding.
        EncCase{"SixteenBytes", wxT("0123456789abcdef"), "0123456789abcdef", "Lx8*Cn1@Wg6#Zd3+",
                "Ym5!Iu2=Rs7~Fb4^", 44},
        EncCase{"FortyHexDigits", wxT("da39a3ee5e6b4b0d3255bfef95601890afd80709"),
                "da39a3ee5e6b4b0d3255bfef95601890afd80709", "Lx8*Cn1@Wg6#Zd3+", "Ym5!Iu2=Rs7~Fb4^",
                64},
        // Short keys are padded with blanks, long ones cut at 16 characters.
        EncCase{"TenCharacterKey", wxT("secret"), "secret", "0123456789", "abcdefghij", 24},
        EncCase{"TwentyCharacterKey", wxT("secret"), "secret", "0123456789ABCDEFGHIJ",
                "abcdefghijklmnopqrst", 24},
        // Plain texts travel in the Japanese ANSI code page, never UTF-8.
        EncCase{"JapaneseText", wxString::FromUTF8("日本"), "\x93\xfa\x96\x7b", "k", "v", 24},
        EncCase{"LongTextSeveralLines", wxString('x', 200), std::string(200, 'x'), "k", "v", 280}),
    [](const ::testing::TestParamInfo<EncCase>& info) { return std::string(info.param.name); });

TEST(Ciphers, LineBreaksCutAt76AndEndEveryLine)
{
    const wxString enc = GetEncStr(wxString('x', 200), kKey, kIv, true);
    // 208 cipher bytes -> 280 Base64 characters -> 76 + 76 + 76 + 52.
    wxString expected;
    // The expected text is rebuilt from the unbroken characters, so this test judges only where
    // the breaks fall. The last piece, 52 characters, gets its line feed as well.
    const std::string flat = Unbroken(enc);
    for (size_t pos = 0; pos < flat.size(); pos += 76)
        expected += wxString::FromAscii(flat.substr(pos, 76).c_str()) + wxT("\n");
    EXPECT_EQ(enc, expected);
    // 40 bytes give 64 characters. That is less than one full line, yet the final line feed is
    // still added, which makes 65.
    EXPECT_EQ(GetEncStr(wxT("da39a3ee5e6b4b0d3255bfef95601890afd80709"), kKey, kIv, true).size(), 65u);
    EXPECT_EQ(GetEncStr(wxT("abc"), kKey, kIv, false).Find(wxT('\n')), wxNOT_FOUND);
}

TEST(Ciphers, EmptyInputsGiveEmptyTexts)
{
    // Padding alone would turn an empty text into a whole block, or 24 characters. Empty input
    // therefore has to be answered before any enciphering.
    EXPECT_EQ(GetEncStr(wxString(), kKey, kIv, true), wxString());
    EXPECT_EQ(GetEncStr(wxString(), wxString(), wxString(), false), wxString());
    bool ok = false;
    EXPECT_EQ(GetDecStr(wxString(), kKey, kIv, &ok), wxString());
    // A failure also returns an empty text, so this flag is the one thing that tells an empty
    // message from a broken one. It starts out false so that the call has to set it.
    EXPECT_TRUE(ok);
}

TEST(Ciphers, GetDecStrReadsWhatOpensslEnciphers)
{
    TempDir dir;
    WriteFile(dir.file("plain"), "\x93\xfa\x96\x7b-key material");  // CP932 "日本"
    // The 17 bytes become 32 with padding and so 44 characters. That fits within one of openssl's
    // 64-character lines, so without -A the output gains just a line feed at its end, which
    // GetDecStr must accept.
    for (const char* flag : {"-A", ""}) {  // one line, and openssl's own line breaks
        const std::string b64 = ShellOutput(std::string("openssl enc -aes-128-cbc -a ") + flag + " -K " +
                                      OpensslKey("Lx8*Cn1@Wg6#Zd3+") + " -iv " +
                                      OpensslKey("Ym5!Iu2=Rs7~Fb4^") + " -in " + dir.file("plain"));
        ASSERT_FALSE(b64.empty());
        bool ok = false;
        EXPECT_EQ(GetDecStr(wxString::FromAscii(b64.c_str()), kKey, kIv, &ok),
                  wxString::FromUTF8("日本-key material"));
        EXPECT_TRUE(ok);
    }
}

TEST(Ciphers, BrokenCiphertextFailsWithoutThrowing)
{
    // 64 characters, 48 bytes. Taking 4 characters off leaves 45 bytes, which is no whole number
    // of blocks; "QUJD" is only 3 bytes.
    const wxString good = GetEncStr(wxT("da39a3ee5e6b4b0d3255bfef95601890afd80709"), kKey, kIv, false);
    struct Case {
        const char* name;
        wxString data;
        wxString key;
    } cases[] = {
        {"not whole blocks", wxT("QUJD"), kKey},
        {"wrong key spoils the padding", good, wxT("another key")},
        {"truncated", good.Left(good.size() - 4), kKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts out true, so a call that fails without touching the flag is noticed.
        bool ok = true;
        EXPECT_EQ(GetDecStr(c.data, c.key, kIv, &ok), wxString());
        EXPECT_FALSE(ok);
    }
}

TEST(Ciphers, Sha1HexAgreesWithSha1sum)
{
    TempDir dir;
    // Each text stands beside the bytes that must be hashed. The Japanese one is hashed as its
    // four CP932 bytes, not as UTF-8.
    const struct {
        wxString text;
        std::string bytes;
    } cases[] = {
        {wxString(), ""},
        {wxT("abc"), "abc"},
        {wxT("1#(ABCDEF0123)#"), "1#(ABCDEF0123)#"},
        {wxString::FromUTF8("日本"), "\x93\xfa\x96\x7b"},
    };
    for (const auto& c : cases) {
        WriteFile(dir.file("in"), c.bytes);
        // sha1sum prints the digest and then the file name; the first 40 characters are the
        // digest.
        const std::string expected = ShellOutput("sha1sum " + dir.file("in")).substr(0, 40);
        EXPECT_EQ(Sha1Hex(c.text), wxString::FromAscii(expected.c_str())) << c.bytes;
    }
    // Compared with a written-out digest, so one case holds without the tool.
    EXPECT_EQ(Sha1Hex(wxString()), wxT("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
}

TEST(Ciphers, PrepareKeyVersion)
{
    // The number is rounded to the nearest whole one, halves upwards, and kept only if it is 1, 2
    // or 3. "2.49" gives 2, "2.5" gives 3, "3.49" gives 3, but "3.5" rounds to 4 and falls back to
    // 1, as does text that is not entirely a number.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "1"},   {"abc", "1"}, {"0", "1"},    {"4", "1"},   {"-2", "1"},  {"0.4", "1"},
        {"1", "1"},  {"2", "2"},   {"1.5", "2"},  {"3", "3"},   {"2.5", "3"}, {"3.49", "3"},
        {"2.49", "2"}, {"3.5", "1"}, {"2x", "1"}, {"1.2.3", "1"}, {"99999999999999999999", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrepareKeyVersion(wxString::FromUTF8(c.in)), wxString::FromUTF8(c.out)) << c.in;
}

// SetUp runs before each test, so every test has a new key pair in a folder of its own. The
// 1024-bit size fixes the numbers below: 128 cipher bytes and at most 117 bytes of text.
class RsaAgainstOpenssl : public ::testing::Test {
protected:
    void SetUp() override
    {
        int rc = 0;
        ShellOutput("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " +
                  dir.file("key.pem") + " 2>/dev/null",
              &rc);
        // A fatal failure in SetUp keeps the test's body from running, so no test goes on without
        // a key.
        ASSERT_EQ(rc, 0);
        // The public key in the form GetRsaEncStr takes: DER in Base64, with -w0 to keep it on one
        // line.
        publicKey = wxString::FromAscii(
            ShellOutput("openssl pkey -in " + dir.file("key.pem") + " -pubout -outform DER | base64 -w0")
                .c_str());
        ASSERT_FALSE(publicKey.empty());
    }

    std::string Decrypt(const wxString& base64)
    {
        WriteFile(dir.file("c.b64"), std::string(base64.ToAscii()));
        // pkeyutl reads raw bytes, so the Base64 is undone into a second file first.
        ShellOutput("base64 -d " + dir.file("c.b64") + " > " + dir.file("c.bin"));
        return ShellOutput("openssl pkeyutl -decrypt -inkey " + dir.file("key.pem") +
                     " -pkeyopt rsa_padding_mode:pkcs1 -in " + dir.file("c.bin") + " 2>/dev/null");
    }

    TempDir dir;
    wxString publicKey;
};

TEST_F(RsaAgainstOpenssl, TwoDifferentCiphertextsOfTheSameText)
{
    // What the exchanges wrap: an AES Base64 text with its final line feed.
    const wxString plain = GetEncStr(wxT("da39a3ee5e6b4b0d3255bfef95601890afd80709"), kKey, kIv, true);
    bool ok1 = false, ok2 = false;
    const wxString c1 = GetRsaEncStr(plain, publicKey, &ok1);
    const wxString c2 = GetRsaEncStr(plain, publicKey, &ok2);
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
    // 128 bytes make 43 groups of 4 characters, without a line feed even though the wrapped text
    // ends in one.
    EXPECT_EQ(c1.size(), 172u);
    EXPECT_EQ(c1.Find(wxT('\n')), wxNOT_FOUND);
    // PKCS #1 v1.5 fills up the block with random bytes. Equal results would mean that the filling
    // is fixed and that equal texts can be recognised.
    EXPECT_NE(c1, c2);
    EXPECT_EQ(Decrypt(c1), std::string(plain.ToAscii()));
    EXPECT_EQ(Decrypt(c2), std::string(plain.ToAscii()));
}

TEST_F(RsaAgainstOpenssl, NonAsciiTravelsInTheAnsiCodePage)
{
    EXPECT_EQ(Decrypt(GetRsaEncStr(wxString::FromUTF8("日本"), publicKey)), "\x93\xfa\x96\x7b");
}

TEST_F(RsaAgainstOpenssl, UnusableKeyOrTooLongTextFails)
{
    // The padding takes at least 11 of the 128 bytes, so 118 bytes are one too many. A text that
    // does not fit is refused whole, never cut.
    const struct {
        const char* name;
        wxString source;
        wxString key;
    } cases[] = {
        {"117 bytes is the limit", wxString('a', 118), publicKey},
        {"not Base64 of a key", wxT("abc"), wxT("!!!not a key!!!")},
        {"empty key", wxT("abc"), wxString()},
        {"truncated key", wxT("abc"), publicKey.Left(100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        EXPECT_EQ(GetRsaEncStr(c.source, c.key, &ok), wxString());
        EXPECT_FALSE(ok);
    }
    bool ok = false;
    // The same key with exactly 117 bytes succeeds, which shows that the first case above failed
    // by its length alone.
    EXPECT_EQ(Decrypt(GetRsaEncStr(wxString('a', 117), publicKey, &ok)), std::string(117, 'a'));
    EXPECT_TRUE(ok);
}
