// Line breaks in text fields: a single-line field takes a paste up to its
// first line break; the multi-line exceptions box reads them as separators.
#include "dialogs/SingleLineInput.h"

#include <gtest/gtest.h>

using namespace Tolvane;

TEST(CutInsertedLineBreak, KeepsWhatASingleLineFieldOnWindowsKeeps)
{
    struct Case {
        const char* name;
        const wchar_t* before;
        const wchar_t* after;
        const wchar_t* kept;
    };
    const Case cases[] = {
        {"no line break", L"abc", L"abxc", L"abxc"},
        {"pasted address with a trailing line feed", L"", L"http://x.example/\n", L"http://x.example/"},
        {"trailing CR LF", L"", L"user01\r\n", L"user01"},
        {"lone CR", L"", L"proxy.example\rmore", L"proxy.example"},
        {"two lines pasted into an empty field", L"", L"first\nsecond", L"first"},
        {"pasted in the middle keeps the text after the caret", L"http://a/", L"http://x\nya/", L"http://xa/"},
        {"pasted at the end", L"8", L"80\n80", L"80"},
        {"paste that starts with a line break inserts nothing", L"abc", L"ab\nzc", L"abc"},
        {"replacing a selection", L"old text", L"new\nline", L"new"},
        // A break that came in some other way (not from the last change) still cuts.
        {"break outside the change", L"a\nb", L"a\nbc", L"a"},
        {"only line breaks", L"", L"\r\n\r\n", L""},
    };
    for (const Case& c : cases) {
        // The row name is the only hint which case failed, since all rows share this line. EXPECT
        // lets the later rows still run.
        EXPECT_EQ(CutInsertedLineBreak(c.before, c.after), wxString(c.kept)) << c.name;
    }
}

// A run of breaks counts once, and it becomes a separator only between two entries that have none
// there yet: "a\n\n\nb" gives "a;b", and so does "a;\nb". A separator the user typed at the end is
// kept, while a break at the end vanishes.
TEST(LineBreaksToSeparators, EachLineIsAnEntry)
{
    struct Case {
        const char* name;
        const wchar_t* typed;
        const wchar_t* list;
    };
    const Case cases[] = {
        {"one line stays as typed", L"http://intra;https://10.", L"http://intra;https://10."},
        {"trailing separator stays as typed", L"intra;", L"intra;"},
        {"LF between entries", L"http://intra\nhttps://10.", L"http://intra;https://10."},
        {"CR LF between entries", L"a\r\nb\r\nc", L"a;b;c"},
        {"lone CR", L"a\rb", L"a;b"},
        {"blank lines add no entry", L"a\n\n\nb", L"a;b"},
        {"break after a separator adds none", L"a;\nb", L"a;b"},
        {"break before a separator adds none", L"a\n;b", L"a;b"},
        {"breaks at either end add none", L"\na\nb\n", L"a;b"},
        {"only breaks", L"\r\n\n", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LineBreaksToSeparators(c.typed, wxT(';')), wxString(c.list)) << c.name;
    }
}
