// The JSON readers on hostile texts: nesting, numbers, trailing bytes and the
// length of the error text; and the byte form of the page reader against the
// text form.
#include "transport/JsonReply.h"

#include "support/TestSupport.h"
#include "support/TraceCollector.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Tolvane;
using Tolvane::Testing::SeamRecorder;
using Tolvane::Testing::TraceCollector;

namespace {

std::string Nested(const std::string& open, const std::string& close, size_t depth, const std::string& core = "1")
{
    std::string s;
    s.reserve((open.size() + close.size()) * depth + core.size());
    for (size_t i = 0; i < depth; ++i) s += open;
    s += core;
    for (size_t i = 0; i < depth; ++i) s += close;
    return s;
}

struct Outcome {
    bool ok = false;
    wxString error;
};

// Both readers, and the byte form of the page reader, on the same text.
struct Readings {
    Outcome plain;      // ParseJson
    Outcome page;       // ParseJsonAndSendErrorMessage on wide text
    Outcome pageBytes;  // the same on UTF-8 bytes
};

Outcome ReadPageOutcome(bool ok, const wxString& id, const wxString& message)
{
    Outcome o;
    o.ok = ok;
    o.error = id.empty() ? message : id;
    return o;
}

Readings ReadAll(const std::string& utf8)
{
    Readings r;
    picojson::value v;
    r.plain.ok = ParseJson(wxString::FromUTF8(utf8), v, r.plain.error);
    wxString id, message;
    picojson::value p;
    try {
        const bool ok = ParseJsonAndSendErrorMessage(nullptr, wxString::FromUTF8(utf8), p, id, message, false);
        r.page = ReadPageOutcome(ok, id, message);
    } catch (const std::runtime_error&) {
        r.page.error = wxT("throws");
    }
    wxString id2, message2;
    picojson::value p2;
    try {
        const bool ok = ParseUtf8JsonAndSendErrorMessage(nullptr, utf8, p2, id2, message2, false);
        r.pageBytes = ReadPageOutcome(ok, id2, message2);
    } catch (const std::runtime_error&) {
        r.pageBytes.error = wxT("throws");
    }
    if (r.page.ok && r.pageBytes.ok) {
        EXPECT_TRUE(p == p2) << "the byte form reads another value";
    }
    return r;
}

const char kLogonHead[] = "{\"proc\":\"TlvnWLogonProc\",\"locale.locale\":\"ja_JP\",\"x\":";

}  // namespace

TEST(JsonBounds, HostileTextsAreSyntaxErrorsNotCrashes)
{
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        // Deep enough to overflow the stack when nothing counts the levels.
        {"100000 nested objects", Nested("{\"a\":", "}", 100000), false},
        {"100000 nested arrays", Nested("[", "]", 100000), false},
        {"objects and arrays alternating", Nested("{\"a\":[", "]}", 50000), false},
        {"nested objects inside a logon page", kLogonHead + Nested("{\"a\":", "}", 100000) + "}", false},
        // The bound counts objects and arrays alike: 100 levels are read, 101 are not.
        {"100 levels", Nested("{\"a\":[", "]}", 50), true},
        {"101 levels", "[" + Nested("{\"a\":[", "]}", 50) + "]", false},
        {"101 object levels", Nested("{\"a\":", "}", 101), false},
        // Numbers past the double range have no value to hold.
        {"1e999", "{\"r\":\"S\",\"v\":1e999}", false},
        {"-1e999", "{\"n\":-1e999}", false},
        {"huge number in an array", "{\"a\":[1,2,1e400]}", false},
        {"largest double", "{\"n\":1.7976931348623157e308}", true},
        {"tiny number (rounds to zero)", "{\"n\":1e-999}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeamRecorder rec;
        const Readings r = ReadAll(c.text);
        EXPECT_EQ(r.plain.ok, c.ok) << r.plain.error;
        EXPECT_EQ(r.page.ok, c.ok) << r.page.error;
        EXPECT_EQ(r.pageBytes.ok, c.ok) << r.pageBytes.error;
        if (!c.ok) {
            EXPECT_EQ(r.plain.error, wxString(kUnreadableReplyMessage));
            EXPECT_EQ(r.page.error, wxString(kUnreadableReplyMessage));
            EXPECT_EQ(r.pageBytes.error, r.page.error);
        }
        EXPECT_TRUE(rec.messages.empty());
    }
}

// The parser's text goes to the trace only (the user gets a fixed text).
std::vector<std::string> ParserTexts(const std::string& utf8)
{
    TraceCollector trace;
    ReadAll(utf8);
    std::vector<std::string> texts;
    for (const Platform::TraceRecord& r : trace.Finish()) {
        const std::string m = r.message.utf8_string();
        const size_t at = m.find("syntax error at line ");
        if (at != std::string::npos) texts.push_back(m.substr(at, m.find_last_not_of("\r\n") + 1 - at));
    }
    return texts;
}

TEST(JsonBounds, ErrorTextQuotesAtMostAFewHundredCharacters)
{
    // A page of 10 MB on one line: the parser's text used to copy all of it.
    std::string members;
    while (members.size() < 5 * 1024 * 1024) members += "\"k\":1,";
    const std::string brokenInTheMiddle = std::string(kLogonHead) + members + "?" + std::string(5 * 1024 * 1024, 'z');
    const std::string brokenAtTheStart = std::string(kLogonHead) + "?" + std::string(10 * 1024 * 1024, 'y');
    for (const std::string* text : {&brokenInTheMiddle, &brokenAtTheStart}) {
        const std::vector<std::string> texts = ParserTexts(*text);
        ASSERT_EQ(texts.size(), 3u);  // each reader's
        for (const std::string& t : texts) {
            EXPECT_LE(t.size(), 250u) << t.substr(0, 300);
            EXPECT_EQ(t.substr(t.size() - 3), "...");
        }
    }
    // A short rest of the line is quoted whole, without an ellipsis, and stops at the line end.
    const std::vector<std::string> shortRest = ParserTexts("{\"a\":1,\n\"b\":?oops}\n\"c\":3}");
    EXPECT_EQ(shortRest, std::vector<std::string>(3, "syntax error at line 2 near: ?oops}"));
}

TEST(JsonBounds, BytesAfterTheValueAreIgnoredByEveryReader)
{
    // Kept as the parser always read them: the first complete value counts.
    const char* const texts[] = {
        "{\"r\":\"S\"}",
        "{\"r\":\"S\"}\r\n",
        "{\"r\":\"S\"} trailing text",
        "{\"r\":\"S\"}{\"r\":\"F\"}",
        "{\"r\":\"S\"}<!-- footer -->",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const Readings r = ReadAll(text);
        EXPECT_TRUE(r.plain.ok) << r.plain.error;
        EXPECT_TRUE(r.page.ok) << r.page.error;
        EXPECT_TRUE(r.pageBytes.ok) << r.pageBytes.error;
        picojson::value v;
        wxString err;
        ASSERT_TRUE(ParseJson(wxString::FromUTF8(text), v, err));
        EXPECT_EQ(SafeGetWxStringFromJsonObject(v, wxT("r")), wxT("S"));
    }
}

TEST(JsonBounds, ByteFormReadsPagesAsTheTextFormDoes)
{
    struct Case {
        const char* page;
        const char* messageId;
        const char* message;
    };
    const Case cases[] = {
        {"{\"name\":\"日本 語%\",\"messageid\":\"\"}", "", ""},
        {"{\"messageid\":\"E1\",\"message\":\"番号が違います\"}", "E1", "番号が違います"},
        {"{\"messageid\":\"E0012\",\"message\":\"%E8%AA%8D%E8%A8%BC\"}", "E0012", "認証"},
        {"{\"k\":\"\xF0\x9F\x98\x80\"}", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        picojson::value a, b;
        wxString idA, msgA, idB, msgB;
        const bool okA = ParseJsonAndSendErrorMessage(nullptr, wxString::FromUTF8(c.page), a, idA, msgA, false);
        const bool okB = ParseUtf8JsonAndSendErrorMessage(nullptr, c.page, b, idB, msgB, false);
        EXPECT_EQ(okA, okB);
        EXPECT_TRUE(a == b);
        EXPECT_EQ(idA, wxString::FromUTF8(c.messageId));
        EXPECT_EQ(idB, idA);
        EXPECT_EQ(msgA, wxString::FromUTF8(c.message));
        EXPECT_EQ(msgB, msgA);
    }
    // A page that is JSON but no object raises the same error in both forms.
    picojson::value v;
    wxString id, msg;
    EXPECT_THROW(ParseUtf8JsonAndSendErrorMessage(nullptr, "[1]", v, id, msg, false), std::runtime_error);
}
