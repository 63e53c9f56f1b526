/*
 * Checks the helpers that locate tags, attribute values and the end of a URL's server part by
 * plain text search. The tag and attribute helpers report a start and a length, so their tables go
 * through Check, which cuts that range out of the source and compares the text. The URL helper
 * reports a single position and has its own loop. Several rows record the limits of such a search,
 * for example a longer attribute name that ends alike, and callers see exactly these results.
 */
#include "exchanges/TagHelpers.h"

#include <gtest/gtest.h>

using namespace Tolvane;

namespace {

// Expected tag or value text, or nullptr when the function must fail.
struct TagCase {
    const char* name;
    const char* src;
    const char* key;
    size_t start;
    const char* expected;
};

std::string Found(bool ok, const wxString& src, size_t start, size_t length)
{
    return ok ? src.Mid(start, length).utf8_string() : std::string("<none>");
}

std::string Want(const char* expected) { return expected ? expected : "<none>"; }

/// Runs each case through `find(src, key, start, retStart, retLength)` and
/// compares the delimited text with the expected one.
template <size_t N, typename Find>
void Check(const TagCase (&cases)[N], Find find)
{
    for (const auto& c : cases) {
        // 99 lies past the end of these short sources. A function that reports success without
        // setting both values would therefore yield empty text instead of the expected tag.
        size_t start = 99, length = 99;
        const wxString src = wxString::FromUTF8(c.src);
        const bool ok = find(src, wxString::FromUTF8(c.key), c.start, start, length);
        EXPECT_EQ(Found(ok, src, start, length), Want(c.expected)) << c.name;
    }
}

}  // namespace

TEST(TagHelpers, FindTagPositionById)
{
    // The quoted id is looked for first, and the bare text is only a fallback, which then takes
    // everything from the "<" before it to the ">" after it. For "<p>tolvane</p>" that is the
    // whole string, not a single tag.
    const TagCase cases[] = {
        {"double quotes", "<p>x</p><form id=\"tolvane\" action=\"/g\">", "tolvane", 0,
         "<form id=\"tolvane\" action=\"/g\">"},
        {"single quotes", "<div><form id='tolvane' action='/g'></div>", "tolvane", 0,
         "<form id='tolvane' action='/g'>"},
        {"double quotes win over an earlier bare text",
         "<b class=\"tolvane\"></b><form id=\"tolvane\">", "tolvane", 0, "<form id=\"tolvane\">"},
        {"bare text returns the enclosing tag", "<form name=\"tolvane\" action=\"/x\">", "tolvane", 0,
         "<form name=\"tolvane\" action=\"/x\">"},
        {"bare text between tags spans to the next tag", "<p>tolvane</p>", "tolvane", 0, "<p>tolvane</p>"},
        {"start is ignored", "<form id=\"tolvane\">", "tolvane", 50, "<form id=\"tolvane\">"},
        {"id absent", "<form id=\"other\">", "tolvane", 0, nullptr},
        {"no < before", "id=\"tolvane\">", "tolvane", 0, nullptr},
        {"no > after", "<form id=\"tolvane\"", "tolvane", 0, nullptr},
        {"empty source", "", "tolvane", 0, nullptr},
        {"empty id", "<form id=\"\">", "", 0, nullptr},
    };
    Check(cases, FindTagPositionById);
}

TEST(TagHelpers, FindTagPositionByName)
{
    // The character after the name must be a space: "<abbr" and "<a" followed by a tab are both
    // passed over. With start 1 the "<" of the first anchor is already behind the search, so the
    // second anchor is found.
    const TagCase cases[] = {
        {"first anchor of the page", "<p><a href=\"/1\">1</a><a href=\"/2\">", "a", 0, "<a href=\"/1\">"},
        {"needs exactly one space after the name", "<abbr title=\"x\"><a\thref=\"/t\"><a href=\"/s\">", "a",
         0, "<a href=\"/s\">"},
        {"case-sensitive", "<A href=\"/u\">", "a", 0, nullptr},
        {"search begins at start", "<a href=\"/1\"><a href=\"/2\">", "a", 1, "<a href=\"/2\">"},
        {"no closing >", "<a href=\"/1\"", "a", 0, nullptr},
        {"start past the end", "<a href=\"/1\">", "a", 100, nullptr},
        {"empty name", "<a href=\"/1\">", "", 0, nullptr},
    };
    Check(cases, FindTagPositionByName);
}

TEST(TagHelpers, FindAttributeValuePosition)
{
    // An unquoted value ends at a space and at nothing else, so "<a href=/x>" fails although the
    // tag is closed. An empty quoted value is a success of length 0, unlike an absent attribute.
    const TagCase cases[] = {
        {"double quoted", "<form id=\"t\" action=\"/gw?a=1\">", "action", 0, "/gw?a=1"},
        {"single quoted", "<form action='/gw' id='t'>", "action", 0, "/gw"},
        {"unquoted up to the next space", "<a href=/x title=y>", "href", 0, "/x"},
        {"unquoted without a following space", "<a href=/x>", "href", 0, nullptr},
        {"spaces around the equals sign", "<a href = \"/x\">", "href", 0, nullptr},
        {"unclosed quote", "<a href=\"/x>", "href", 0, nullptr},
        {"empty quoted value", "<a href=\"\" >", "href", 0, ""},
        {"plain substring: a longer name that ends alike comes first", "<a data-href=\"/d\" href=\"/h\">",
         "href", 0, "/d"},
        {"non-ASCII value", "<a href=\"/日本\">", "href", 0, "/日本"},
        {"absent", "<a title=\"x\">", "href", 0, nullptr},
        {"empty tag", "", "href", 0, nullptr},
        {"empty name", "<a href=\"x\">", "", 0, nullptr},
    };
    // The function takes no start position, so the adapter drops that argument to fit the call in
    // Check.
    Check(cases, [](const wxString& tag, const wxString& name, size_t, size_t& start, size_t& length) {
        return FindAttributeValuePosition(tag, name, start, length);
    });
}

TEST(TagHelpers, GetUrlServerEndPosition)
{
    struct Case {
        const char* url;
        bool ok;
        size_t sep;
    };
    const Case cases[] = {
        {"http://h/p", true, 9},
        {"https://host.example:8443/a/b?c", true, 26},
        {"http://h/", true, 9},
        {"/path/only", true, 0},
        {"/", true, 0},
        {"http://h", false, 0},
        {"http://h?x=/y", true, 12},  // the first slash after the host, even inside a query
        {"host/path", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        size_t sep = 12345;
        EXPECT_EQ(GetUrlServerEndPosition(wxString::FromUTF8(c.url), sep), c.ok) << c.url;
        // The position means something only on success; the 0 in the failing rows is just a
        // filler.
        if (c.ok) {
            EXPECT_EQ(sep, c.sep) << c.url;
        }
    }
}
