// Form and message encodings: what goes over the wire to the service and what
// comes back from it.
#include "transport/ServiceRequest.h"

#include <gtest/gtest.h>

#include <string>

namespace Tolvane {
namespace {

// Literals are given as UTF-8 bytes and must be valid, because FromUTF8 answers invalid bytes with
// an empty string.
wxString W(const char* utf8) { return wxString::FromUTF8(utf8); }
// Builds texts that W cannot take from a literal: a NUL would end it early, and a lone surrogate
// has no valid UTF-8 form.
wxString WithChar(const char* before, wxUniChar::value_type ch, const char* after)
{
    wxString s = W(before);
    s += wxUniChar(ch);
    s += W(after);
    return s;
}
wxString WithNul(const char* before, const char* after) { return WithChar(before, 0, after); }

// One row for the encoders and decoders that take a text and return a text. The name becomes part
// of the gtest name, so it may hold only letters, digits and underscores and must be unique within
// its suite.
struct TextCase {
    const char* name;
    wxString input;
    wxString expected;
};

// gtest finds this by the argument's type, so it has to stand in the same namespace as TextCase.
// Failures then show the case's name instead of the object's bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class UrlEncodeTest : public ::testing::TestWithParam<TextCase> {};

// UrlEncode works on CP932 bytes, not on UTF-8. A character without a single-byte form there turns
// into "?" and is then encoded itself, so あ gives %3f and cannot be recovered.
TEST_P(UrlEncodeTest, EncodesAnsiBytes)
{
    EXPECT_EQ(GetParam().expected, UrlEncode(GetParam().input));
}

// The last argument names each instance, for example Cases/UrlEncodeTest.EncodesAnsiBytes/empty,
// so that a single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlEncodeTest,
    ::testing::Values(
        TextCase{"reserved_and_space", W("a b+c/d"), W("a%20b%2bc%2fd")},
        TextCase{"unreserved_kept", W("AZaz09-._~"), W("AZaz09-._~")},
        TextCase{"punctuation_lower_hex", W("=&?%*:;#"), W("%3d%26%3f%25%2a%3a%3b%23")},
        TextCase{"control_bytes", W("\t\r\n"), W("%09%0d%0a")},
        // Half-width katakana have single-byte forms in CP932.
        TextCase{"halfwidth_katakana_cp932_byte", W("\xef\xbd\xb1\xef\xbe\x9d"), W("%b1%dd")},
        // Two-byte CP932 characters and characters outside CP932 are "?".
        TextCase{"double_byte_becomes_question_mark", W("\xe3\x81\x82"), W("%3f")},
        TextCase{"no_cp932_form_becomes_question_mark", W("\xc3\xa9x"), W("%3fx")},
        TextCase{"empty", W(""), W("")}),
    [](const auto& info) { return std::string(info.param.name); });

class UrlDecodeTest : public ::testing::TestWithParam<TextCase> {};

// Decoding has two stages: plus signs and percent forms first become bytes, then all the bytes
// together are read as UTF-8. One bad sequence therefore costs the whole text, as "ok%80" shows by
// losing its "ok".
TEST_P(UrlDecodeTest, DecodesToUtf8Text)
{
    EXPECT_EQ(GetParam().expected, UrlDecode(GetParam().input));
}

// In "a%4zb" the two characters after the percent sign are 4 and z; the number stops at 4, both
// are consumed, and b follows the byte 04. The expected literal is split before its b, which would
// otherwise be read as a further hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlDecodeTest,
    ::testing::Values(
        TextCase{"hex_and_plus", W("%41%42+c"), W("AB c")},
        TextCase{"upper_and_lower_hex", W("%2F%2f"), W("//")},
        TextCase{"japanese_letter", W("%e3%81%82"), W("\xe3\x81\x82")},
        TextCase{"four_byte_character", W("%F0%9F%98%80"), W("\xf0\x9f\x98\x80")},
        // A digit that is not hexadecimal ends the number; both characters go.
        TextCase{"partial_hex_consumes_two", W("a%4zb"), W("a\x04" "b")},
        TextCase{"no_hex_gives_nul", W("a%zzb"), WithNul("a", "b")},
        TextCase{"percent_at_end_reads_what_is_left", W("a%4"), W("a\x04")},
        TextCase{"plain_ascii_kept", W("abc-._~/"), W("abc-._~/")},
        // Strict UTF-8: every malformed sequence empties the whole text.
        TextCase{"lone_continuation_byte", W("ok%80"), W("")},
        TextCase{"invalid_lead_byte", W("%ff"), W("")},
        TextCase{"overlong_nul", W("%c0%80"), W("")},
        TextCase{"overlong_three_byte", W("%e0%80%af"), W("")},
        TextCase{"encoded_surrogate", W("%ed%a0%80"), W("")},
        TextCase{"past_last_code_point", W("%f4%90%80%80"), W("")},
        TextCase{"truncated_sequence", W("%e3%81"), W("")},
        // A raw CP932 single-byte character is a lone high byte, not UTF-8.
        TextCase{"raw_halfwidth_katakana", W("\xef\xbd\xb1"), W("")},
        TextCase{"empty", W(""), W("")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UrlEncodingRoundTrip, DecodeUndoesEncodeForAsciiAndHalfwidthKana)
{
    // Holds a literal plus and percent sign, which survive only because UrlEncode writes them as
    // %2b and %25. Half-width katakana would not come back: they encode to a CP932 byte such as
    // %b1, which is not valid UTF-8.
    const wxString ascii = W("user id=a+b&c/d?e%f~g");
    EXPECT_EQ(ascii, UrlDecode(UrlEncode(ascii)));
}

class MyJsonEncodeTest : public ::testing::TestWithParam<TextCase> {};

// Unlike UrlEncode, this one writes UTF-8 bytes and leaves all ASCII as it is, percent signs and
// JSON punctuation included.
TEST_P(MyJsonEncodeTest, LeavesOnlyAscii)
{
    EXPECT_EQ(GetParam().expected, MyJsonEncode(GetParam().input));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MyJsonEncodeTest,
    ::testing::Values(
        TextCase{"japanese_letter_in_json", W("{\"m\":\"\xe3\x81\x82\"}"), W("{\"m\":\"%e3%81%82\"}")},
        TextCase{"percent_and_plus_unchanged", W("50% a+b"), W("50% a+b")},
        TextCase{"latin_two_bytes", W("\xc3\xa9"), W("%c3%a9")},
        TextCase{"four_byte_character", W("\xf0\x9f\x98\x80"), W("%f0%9f%98%80")},
        TextCase{"ascii_controls_unchanged", W("a\tb\n"), W("a\tb\n")},
        TextCase{"lone_surrogate_dropped", WithChar("a", 0xD800, "b"), W("ab")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MyJsonEncode, JapaneseComesBackThroughUrlDecode)
{
    // The text has neither plus nor percent sign on purpose: MyJsonEncode leaves both as they are,
    // and UrlDecode would then change them.
    const wxString text = W("\xe3\x83\x91\xe3\x82\xb9\xe3\x83\xaf\xe3\x83\xbc\xe3\x83\x89 OK");
    EXPECT_EQ(text, UrlDecode(MyJsonEncode(text)));
}

class MyJsonDecodeTest : public ::testing::TestWithParam<TextCase> {};

// Converts a percent sequence only if it forms one complete, valid UTF-8 character beyond ASCII.
// Anything else stays letter for letter, so "50% off" and "%41" pass through and one bad sequence
// does not empty the text as it does in UrlDecode.
TEST_P(MyJsonDecodeTest, UndoesOnlyTheEncodingOfCharactersOutsideAscii)
{
    EXPECT_EQ(GetParam().expected, MyJsonDecode(GetParam().input));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MyJsonDecodeTest,
    ::testing::Values(
        TextCase{"japanese", W("%e3%83%91%E3%82%B9NG"), W("\xe3\x83\x91\xe3\x82\xb9NG")},
        TextCase{"literal_percent", W("50% off"), W("50% off")},
        TextCase{"percent_at_the_end", W("100%"), W("100%")},
        TextCase{"plus_stays", W("a+b c"), W("a+b c")},
        TextCase{"encoded_ascii_stays", W("%41%20%2B"), W("%41%20%2B")},
        TextCase{"cut_sequence_stays", W("%e3%83x"), W("%e3%83x")},
        TextCase{"lone_continuation_stays", W("%83%91"), W("%83%91")},
        TextCase{"overlong_stays", W("%c0%af"), W("%c0%af")},
        TextCase{"surrogate_stays", W("%ed%a0%80"), W("%ed%a0%80")},
        TextCase{"four_bytes", W("%f0%9f%98%80!"), W("\xf0\x9f\x98\x80!")},
        TextCase{"mixed", W("%% %e3%81%82+%zz"), W("%% \xe3\x81\x82+%zz")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MyJsonDecode, UndoesMyJsonEncode)
{
    // The literal "%41" and "50%+" are the risky parts, since the encoder does not mark them. They
    // return intact because the decoder ignores encoded ASCII; a text that already spelled out
    // %e3%81%82 would come back as あ.
    const wxString text = W("\xe3\x83\x91\xe3\x82\xb9 50%+R&D \xc3\xa9 %41");
    EXPECT_EQ(text, MyJsonDecode(MyJsonEncode(text)));
}

class GetJsessionIdTest : public ::testing::TestWithParam<TextCase> {};

// The result runs to the end of the address, query included, so "AB12CD?toid=x" is returned as it
// stands. A missing marker and an empty ID both give an empty text.
TEST_P(GetJsessionIdTest, TakesEverythingAfterTheMarker)
{
    EXPECT_EQ(GetParam().expected, GetJsessionId(GetParam().input));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetJsessionIdTest,
    ::testing::Values(
        TextCase{"id_with_query", W("https://h:8443/url/sve;jsessionid=AB12CD?toid=x"),
                 W("AB12CD?toid=x")},
        TextCase{"no_marker", W("https://h/url/sve?toid=x"), W("")},
        TextCase{"marker_is_case_sensitive", W("https://h/sve;JSESSIONID=AB"), W("")},
        TextCase{"first_marker_wins", W("a;jsessionid=1;jsessionid=2"), W("1;jsessionid=2")},
        TextCase{"empty_id", W("a;jsessionid="), W("")}),
    [](const auto& info) { return std::string(info.param.name); });

// Like TextCase, with the flag that says whether the message is still percent-encoded.
struct MessageCase {
    const char* name;
    wxString input;
    bool decode;
    wxString expected;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class ServerMessageToTextTest : public ::testing::TestWithParam<MessageCase> {};

// The order of steps matters: decoding comes first, then line breaks, so "%3cbr%2f%3e" ends as a
// line feed when decode is set. The test for a kind prefix must also see decoded text, as "E%3a"
// shows its colon only then.
TEST_P(ServerMessageToTextTest, MakesDisplayText)
{
    EXPECT_EQ(GetParam().expected, ServerMessageToText(GetParam().input, GetParam().decode));
}

// A text that starts like a kind gets "W:" in front, even if it starts with "W:" already. "W:x"
// becomes "W:W:x", so taking off one mark gives back the service's own words.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerMessageToTextTest,
    ::testing::Values(
        MessageCase{"both_break_forms", W("a<br />b<br/>c"), false, W("a\nb\nc")},
        MessageCase{"encoded_break_after_decoding", W("a%3cbr%2f%3eb"), true, W("a\nb")},
        MessageCase{"encoded_break_kept_without_decoding", W("a%3cbr%2f%3eb"), false,
                    W("a%3cbr%2f%3eb")},
        MessageCase{"japanese_decoded", W("%e3%81%82+%e3%81%84"), true,
                    W("\xe3\x81\x82 \xe3\x81\x84")},
        MessageCase{"other_tags_untouched", W("a<br>b<BR/>c"), false, W("a<br>b<BR/>c")},
        MessageCase{"empty", W(""), true, W("")},
        // A service text never names a kind of the client's own: "E:" would end it.
        MessageCase{"kind_prefix_marked_plain", W("E%3a%e5%81%9c"), true, W("W:E:\xe5\x81\x9c")},
        MessageCase{"plain_mark_itself_marked", W("W:x"), false, W("W:W:x")},
        MessageCase{"lower_case_is_no_kind", W("e:x"), false, W("e:x")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8BytesToText, KeepsEmbeddedNulAndRejectsCp932Bytes)
{
    // The length is passed explicitly, since the std::string would otherwise end at the NUL and
    // the test would see just "a".
    EXPECT_EQ(WithNul("a", "b"), Utf8BytesToText(std::string("a\0b", 3)));
    // The byte 82 can only continue a UTF-8 sequence, not begin one, so the text is refused as a
    // whole rather than shown as wrong characters.
    EXPECT_EQ(W(""), Utf8BytesToText("\x82\xa0"));  // CP932 "あ"
    EXPECT_EQ(W("\xe3\x81\x82"), Utf8BytesToText("\xe3\x81\x82"));
}

}  // namespace
}  // namespace Tolvane
