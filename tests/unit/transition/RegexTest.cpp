/*
 * Checks the regular expression wrapper for single patterns and for sets. A table runs each
 * pattern over byte text and again over wide text and compares the groups. The other tests cover
 * patterns the engine rejects, which must act as "no match" without any message, a search through
 * 8 MiB of text, and a set that answers for all its patterns together.
 */
#include "transport/Regex.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <vector>

using namespace Tolvane;

namespace {

struct Case {
    const char* name;
    const char* pattern;
    int flags;
    const char* text;
    // Entry 0 is the whole match and the capture groups follow. A group that took no part is
    // listed as "", so it still counts towards the size.
    std::vector<const char*> groups;  // empty: no match expected
};

}  // namespace

TEST(PosixRegex, LeftmostLongestWithPosixRules)
{
    // In the row with "(a|ab)(c|bcd)", taking "ab" and "c" would cover three characters of "abcd",
    // while "a" and "bcd" cover all four, so the longer reading decides the groups. In "leftmost
    // before longest" the single "a" at position 0 beats the longer "bbb" after it.
    const Case cases[] = {
        {"longest alternative, not the first", "a|ab", PosixRegex::CaseSensitive, "xabc", {"ab"}},
        {"leftmost before longest", "b+|a", PosixRegex::CaseSensitive, "abbb", {"a"}},
        {"longest overall decides the groups", "(a|ab)(c|bcd)", PosixRegex::CaseSensitive, "abcd",
         {"abcd", "a", "bcd"}},
        {"dot matches line breaks", "a.+z", PosixRegex::CaseSensitive, "a\r\nz", {"a\r\nz"}},
        {"escaped punctuation is literal", R"(\<x\=\"y\"\>)", PosixRegex::CaseSensitive, "<x=\"y\">",
         {"<x=\"y\">"}},
        {"\\< is a literal, not a word start", R"(\<b)", PosixRegex::CaseSensitive, "a b", {}},
        {"^ only at the start of the text", "^b", PosixRegex::CaseSensitive, "a\nb", {}},
        {"case as written", "form", PosixRegex::CaseSensitive, "FORM", {}},
        {"ignoring case", "form", PosixRegex::IgnoreCase, "<FoRm>", {"FoRm"}},
        {"ignoring case in classes", "[a-c]+", PosixRegex::IgnoreCase, "xABCa", {"ABCa"}},
        {"unmatched group is empty", "a(x)?b", PosixRegex::CaseSensitive, "ab", {"ab", ""}},
        {"UTF-8 text", "日(.)語", PosixRegex::CaseSensitive, "日本語", {"日本語", "本"}},
    };
    for (const auto& c : cases) {
        PosixRegex re(c.pattern, c.flags);
        ASSERT_TRUE(re.IsValid()) << c.name;
        std::vector<std::string_view> groups;
        const bool found = re.Search(c.text, groups);
        EXPECT_EQ(found, !c.groups.empty()) << c.name;
        EXPECT_EQ(re.Matches(std::string_view(c.text)), found) << c.name;
        if (!found) continue;
        // Must stop the test on a difference, because the loop below indexes both lists by the
        // same number.
        ASSERT_EQ(groups.size(), c.groups.size()) << c.name;
        for (size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(groups[i], c.groups[i]) << c.name << " group " << i;

        std::vector<wxString> wide;
        ASSERT_TRUE(re.Search(wxString::FromUTF8(c.text), wide)) << c.name;
        // Only the whole match is compared for wide text; the groups were checked on the bytes
        // above.
        EXPECT_EQ(wide[0], wxString::FromUTF8(c.groups[0])) << c.name;
    }
}

// A broken pattern is a programming error, but it must never reach the user:
// no box, no log message that a GUI would turn into a dialog.
TEST(PosixRegex, EngineErrorIsNoMatchAndStaysSilent)
{
    Testing::SeamRecorder seams;
    wxLogNull noLog;
    // An unclosed group, reversed bounds, a reversed range and an escaped letter that the engine
    // does not accept.
    for (const char* pattern : {"(", "a{2,1}", "[z-a]", "\\b"}) {
        PosixRegex re(pattern);
        EXPECT_FALSE(re.IsValid()) << pattern;
        std::vector<std::string_view> groups;
        // The text is made of "(", so the first pattern would be found if it were taken literally
        // after failing to compile.
        EXPECT_FALSE(re.Search("((((", groups)) << pattern;
        EXPECT_FALSE(re.Matches(std::string_view("(((("))) << pattern;
        EXPECT_EQ(re.GroupCount(), 0) << pattern;
    }
    EXPECT_TRUE(seams.messages.empty());
}

TEST(PosixRegex, LargeTextsAreSearchedWhole)
{
    // The form starts only at offset 8388608, so a search that gave up early would not find it.
    std::string text(8 * 1024 * 1024, 'x');
    text += "<form action=\"/a\">in</form>";
    PosixRegex re(R"(\< *form.*action\=\"([^> ]+)\"[^>]*\>(.+)\</ *form *\>)", PosixRegex::IgnoreCase);
    std::vector<std::string_view> groups;
    ASSERT_TRUE(re.Search(text, groups));
    EXPECT_EQ(groups[1], "/a");
    EXPECT_EQ(groups[2], "in");
}

TEST(PosixRegexSet, AnswersEveryPatternInOnePass)
{
    PosixRegexSet set({"<meta.+url=", "<a.+href=", "toid=login\"", "nowhere"}, PosixRegex::IgnoreCase);
    ASSERT_TRUE(set.IsValid());
    // Answers stand in the order of the patterns. In the first text the line break fills the ".+"
    // between "<META" and "URL="; the fourth pattern occurs in none of the texts.
    const std::pair<const char*, std::vector<bool>> cases[] = {
        {"<META\nURL=x> <A HREF=\"svh?TOID=LOGIN\"", {true, true, true, false}},
        {"<a href=x>", {false, true, false, false}},
        {"", {false, false, false, false}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(set.MatchEach(text), expected) << text;

    Testing::SeamRecorder seams;
    PosixRegexSet broken({"a", "("});
    EXPECT_FALSE(broken.IsValid());
    // One bad pattern disables the whole set: "a" does occur in the text and is still answered
    // with false. The result keeps one entry per pattern, so callers can index it as usual.
    EXPECT_EQ(broken.MatchEach("a("), std::vector<bool>({false, false}));
    EXPECT_TRUE(seams.messages.empty());
}
