/*
 * Tests the reading of JSON replies in layers: text into a picojson value, typed getters with
 * fallbacks over its members, and the page reader that also looks for a service message. The tests
 * pass UTF-8 literals through small helpers and compare what comes back through the return value
 * and the output parameters. Those parameters start with marker values, so a test can tell "left
 * alone" from "written". Syntax errors come back as a false result with a text, but a page that is
 * valid JSON and no object raises an exception.
 */
#include "transport/JsonReply.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

using namespace Tolvane;
using Tolvane::Testing::SeamRecorder;

namespace {

// Names the encoding explicitly, because building a wxString straight from a char pointer uses the
// current locale and could garble the Japanese literals.
wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

// For texts that must parse. ASSERT_TRUE cannot be used in a function that returns a value, so
// after a failure the test goes on with whatever v holds, and later mismatches may only be
// consequences of the one reported here.
picojson::value Parse(const char* utf8)
{
    picojson::value v;
    wxString err;
    EXPECT_TRUE(ParseJson(U(utf8), v, err)) << err;
    return v;
}

}  // namespace

// The error text is written on failure only; a successful parse leaves what the caller had in it,
// so callers must go by the return value and not by an empty text.
TEST(ParseJson, EmptyInvalidAndValidTexts)
{
    struct Case {
        const char* text;
        bool ok;
        const char* errPrefix;  // the error text when !ok
    };
    const Case cases[] = {
        {"", false, "JSON error : jsonStr was empty."},
        // A fixed text: the parser's own quotes the reply, secrets and all.
        {"{", false, "接続先から受け取った応答を読み取れませんでした（形式が正しくありません）。"},
        {"{\"a\":1,}", false, "接続先から受け取った応答を読み取れませんでした（形式が正しくありません）。"},
        {"{\n\"a\":\n?}", false, "接続先から受け取った応答を読み取れませんでした（形式が正しくありません）。"},
        {"{}", true, nullptr},
        // Not an object, but valid JSON: refusing it is the caller's test.
        {"[1]", true, nullptr},
        {"\"text\"", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as a number because no valid row parses to one: if v is still a double after a
        // success, the result was not stored.
        picojson::value v(42.0);
        wxString err = wxT("before");
        EXPECT_EQ(ParseJson(U(c.text), v, err), c.ok);
        if (c.ok) {
            EXPECT_EQ(err, wxT("before"));
            EXPECT_FALSE(v.is<double>());
        } else {
            EXPECT_EQ(err, U(c.errPrefix));
        }
    }
    // The empty text leaves the value alone.
    picojson::value v(42.0);
    wxString err;
    ParseJson(wxString(), v, err);
    EXPECT_TRUE(v.is<double>());
}

// Half-width kana must come back half-width. A conversion that folds them into full-width forms
// would still look readable but fails on "k".
TEST(ParseJson, JapaneseTextTravelsThroughTheCodePage)
{
    picojson::value v = Parse("{\"name\":\"山田 太郎\",\"k\":\"ｶﾅ\"}");
    EXPECT_EQ(SafeGetWxStringFromJsonObject(v, wxT("name")), U("山田 太郎"));
    EXPECT_EQ(SafeGetWxStringFromJsonObject(v, wxT("k")), U("ｶﾅ"));
}

// Whole numbers read as text without decimals, others with six. Integers are cut towards zero
// (-2.75 gives -2) and clamped to the int range (1e20 gives INT_MAX). As a boolean, a string
// counts as true only when it is exactly "true"; other strings give false whatever the default,
// while numbers, null, arrays, objects and missing members give the default.
TEST(JsonGetters, EachTypeReadsAsDocumented)
{
    const picojson::value v = Parse(
        "{\"s\":\"abc\",\"n3\":3,\"n35\":3.5,\"neg\":-2.75,\"big\":1e20,\"nbig\":-1e20,\"t\":true,\"f\":false,"
        "\"null\":null,\"arr\":[1],\"obj\":{\"x\":1},\"strue\":\"true\",\"sTRUE\":\"TRUE\",\"s5\":\"5\"}");
    // Refers into v, so v has to outlive it. The loop uses both forms, the object and the value
    // around it.
    const picojson::object& o = v.get<picojson::object>();

    struct Case {
        const char* key;
        const char* text;
        // The two boolean columns belong together: 0 and 1 mean the default came through, equal
        // numbers mean the member itself decided.
        int boolDefaultFalse;  // 0/1 result with default false
        int boolDefaultTrue;   // 0/1 result with default true
        // No number in the text reads as -7, so -7 here means that the default was returned. The
        // string "5" is such a case: it is not converted.
        int intValue;          // with default -7
    };
    const Case cases[] = {
        {"s", "abc", 0, 0, -7},
        {"n3", "3", 0, 1, 3},
        {"n35", "3.500000", 0, 1, 3},
        {"neg", "-2.750000", 0, 1, -2},
        {"big", "100000000000000000000", 0, 1, INT_MAX},
        {"nbig", "-100000000000000000000", 0, 1, INT_MIN},
        {"t", "true", 1, 1, -7},
        {"f", "false", 0, 0, -7},
        {"null", "", 0, 1, -7},
        {"arr", "", 0, 1, -7},
        {"obj", "", 0, 1, -7},
        {"strue", "true", 1, 1, -7},
        {"sTRUE", "TRUE", 0, 0, -7},
        {"s5", "5", 0, 0, -7},
        {"missing", "", 0, 1, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(SafeGetWxStringFromJsonObject(o, c.key), U(c.text));
        EXPECT_EQ(SafeGetBoolFromJsonObject(o, c.key, false), c.boolDefaultFalse == 1);
        EXPECT_EQ(SafeGetBoolFromJsonObject(o, c.key, true), c.boolDefaultTrue == 1);
        EXPECT_EQ(SafeGetIntFromJsonObject(o, c.key, -7), c.intValue);
        // The value form reads the same.
        EXPECT_EQ(SafeGetWxStringFromJsonObject(v, c.key), U(c.text));
        EXPECT_EQ(SafeGetIntFromJsonObject(v, c.key, -7), c.intValue);
    }
    // A value that is not an object has no members.
    const picojson::value arr = Parse("[{\"s\":\"abc\"}]");
    // The array's element does have a member "s", so this also shows that the getters do not look
    // inside elements.
    EXPECT_EQ(SafeGetWxStringFromJsonObject(arr, wxT("s")), wxString());
    EXPECT_TRUE(SafeGetBoolFromJsonObject(arr, wxT("s"), true));
    EXPECT_EQ(SafeGetIntFromJsonObject(arr, wxT("s"), 9), 9);
}

namespace {

// Collects all outputs of one call. The markers matter: an empty string would not show whether the
// reader cleared a field or left it alone.
struct PageResult {
    bool ok = false;
    picojson::value v;
    wxString messageId = wxT("(untouched)");
    wxString message = wxT("(untouched)");
};

// Passes no parent window and lets exceptions through to the caller, which the test for
// non-objects relies on.
PageResult ReadPage(const char* utf8, bool checkVersion)
{
    PageResult r;
    r.ok = ParseJsonAndSendErrorMessage(nullptr, U(utf8), r.v, r.messageId, r.message, checkVersion);
    return r;
}

}  // namespace

// An absent or empty messageid means success: the id is then set to empty, but the message stays
// untouched even if the page has one. A non-empty id makes the call fail and hands over the
// message percent-decoded, so "%E8%AA%8D" arrives as one character.
TEST(ParseJsonAndSendErrorMessage, PagesWithAndWithoutServiceMessages)
{
    struct Case {
        const char* page;
        bool ok;
        const char* messageId;
        const char* message;
    };
    const Case cases[] = {
        {"{\"url/sve\":\"/x/sve\"}", true, "", "(untouched)"},
        {"{\"messageid\":\"\",\"message\":\"ignored\"}", true, "", "(untouched)"},
        {"{\"messageid\":\"E0012\",\"message\":\"%E8%AA%8D%E8%A8%BC%E3%81%AB%E5%A4%B1%E6%95%97\"}", false, "E0012",
         "認証に失敗"},
        // Raw Japanese in the page comes back whole through the percent-encoding.
        {"{\"messageid\":\"E1\",\"message\":\"番号が違います\"}", false, "E1", "番号が違います"},
        {"{\"messageid\":\"E2\"}", false, "E2", ""},
        // Percent-decoding to bytes that are not UTF-8 gives an empty message.
        {"{\"messageid\":\"E3\",\"message\":\"%FF%FE\"}", false, "E3", ""},
        // A service message is reported even when the version would be refused too.
        {"{\"messageid\":\"E4\",\"message\":\"x\",\"exe_ver\":\"\"}", false, "E4", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // Made before the call so that a message box would be recorded; the check below expects
        // none, as the text only goes back to the caller.
        SeamRecorder rec;
        PageResult r = ReadPage(c.page, false);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.messageId, U(c.messageId));
        EXPECT_EQ(r.message, U(c.message));
        EXPECT_TRUE(rec.messages.empty());
    }
}

// After the page reader, non-ASCII characters in the values are the lower-case percent codes of
// their UTF-8 bytes, three codes for each character here. The space and the "%" stay as they are.
// Code that shows such a value has to decode it first, unlike one read through ParseJson.
TEST(ParseJsonAndSendErrorMessage, JapaneseValuesComeBackPercentEncoded)
{
    PageResult r = ReadPage("{\"name\":\"日本 語%\",\"messageid\":\"\"}", false);
    ASSERT_TRUE(r.ok);
    const wxString raw = SafeGetWxStringFromJsonObject(r.v, wxT("name"));
    EXPECT_EQ(raw, wxT("%e6%97%a5%e6%9c%ac %e8%aa%9e%"));
}

TEST(ParseJsonAndSendErrorMessage, SyntaxErrorsAndNonObjects)
{
    PageResult bad = ReadPage("{\"messageid\":", false);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.messageId, wxT("(untouched)"));
    // A fixed text, quoting nothing of the page.
    EXPECT_EQ(bad.message, wxString(kUnreadableReplyMessage));

    // All four are valid JSON, so the failure comes after parsing, when the value is used as an
    // object.
    for (const char* page : {"[1]", "\"text\"", "3", "null"}) {
        SCOPED_TRACE(page);
        try {
            ReadPage(page, true);
            // Reached only if the call returned normally.
            ADD_FAILURE() << "no error raised";
        } catch (const std::runtime_error& e) {
            // This is the text of picojson's own type assertion, so it changes if the library
            // words it differently or if the reader starts testing the type itself.
            EXPECT_STREQ(e.what(), "\"type mismatch! call is<type>() before get<type>()\" && is<object>()");
        }
    }
}
