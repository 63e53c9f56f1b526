// What may reach a browser and how outside text is shown: the address check
// every browser start goes through, and the escapes and cut of message boxes
// and the trace viewer.
#include "platform/BrowserAddress.h"
#include "platform/Seams.h"
#include "platform/ShownText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

TEST(BrowserAddress, OnlyAbsoluteHttpAddressesWithAHost)
{
    const struct {
        const char* name;
        const wchar_t* address;
        bool allowed;
    } cases[] = {
        {"hand-back address", L"http://sso.example/tolvane/svh?reqkey=a%2Bb&toid=w.WRtnResult&cl=sa", true},
        {"https with a port", L"https://127.0.0.1:8443/x", true},
        {"scheme and host alone", L"http://sso.example", true},
        {"IPv6 host", L"http://[::1]:8080/", true},
        {"upper-case scheme", L"HTTPS://SSO.EXAMPLE/", true},
        {"mixed-case scheme", L"HtTp://sso.example/", true},
        {"IDN host and a Japanese path", L"https://日本.example/パス?q=値", true},
        {"IDN host as punycode", L"https://xn--wgv71a.example/", true},
        {"an option", L"--some-browser-flag", false},
        {"an option before an address", L"-new-window http://sso.example/", false},
        {"end of options", L"--", false},
        {"javascript:", L"javascript:alert(document.cookie)", false},
        {"JAVASCRIPT: in capitals", L"JAVASCRIPT:alert(1)", false},
        {"file:", L"file:///etc/shadow", false},
        {"ftp:", L"ftp://sso.example/", false},
        {"data:", L"data:text/html,<script>alert(1)</script>", false},
        {"mailto:", L"mailto:user@sso.example", false},
        {"empty", L"", false},
        {"no host", L"http://", false},
        // Parsers and browsers alike skip the third slash: "tolvane" is the host.
        {"three slashes", L"http:///tolvane/svh", true},
        {"scheme alone", L"https:", false},
        {"relative path", L"/tolvane/svh?toid=w.WCgpsDone", false},
        {"host and path without a scheme", L"sso.example/tolvane/svh", false},
        {"scheme-relative", L"//evil.example/x", false},
        {"user information naming the expected host", L"https://sso.example@evil.example/x", false},
        {"user and password", L"https://user:secret@sso.example/", false},
        {"empty user information", L"http://@evil.example/x", false},
        {"backslash before the real host", L"https://sso.example\\@evil.example/", false},
        {"blank with an option after it", L"https://sso.example/done --flag", false},
        {"leading blank", L" https://sso.example/", false},
        {"tab", L"https://sso.example/\tx", false},
        {"line feed", L"https://sso.example/\nfile:///etc/shadow", false},
        {"ideographic space", L"https://sso.example/\u3000x", false},
        {"no-break space", L"https://sso.example/\u00A0x", false},
        {"DEL", L"https://sso.example/\u007Fx", false},
        {"bad port", L"http://sso.example:99999/", false},
        // Invisible characters that turn the address around on screen.
        {"right-to-left override in the path", L"http://127.0.0.1:8080/p\u202Ex", false},
        {"left-to-right and right-to-left marks", L"https://sso.example/\u200Ex\u200F", false},
        {"embeddings and pop", L"https://sso.example/\u202Aa\u202Bb\u202Cc\u202Dd", false},
        {"isolates", L"https://sso.example/\u2066a\u2067b\u2068c\u2069", false},
        {"Arabic letter mark", L"https://sso.example/\u061Cx", false},
        {"soft hyphen in the host", L"https://sso\u00ADexample/", false},
        {"word joiner", L"https://sso.example/\u2060x", false},
        {"tag character", L"https://sso.example/\U000E0041", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsBrowserAddress(c.address), c.allowed);
    }
}

TEST(BrowserAddress, TheBrowserSeamIsNeverReachedByARefusedAddress)
{
    // Whatever a caller hands on, a refused address starts nothing: not the
    // configured browser, not the desktop's opener, not a test's recorder.
    SeamRecorder seams;
    for (const wxString& address : {wxString(wxT("--some-browser-flag")), wxString(wxT("javascript:alert(1)")),
                                    wxString(wxT("file:///etc/shadow"))}) {
        EXPECT_FALSE(Seams::StartBrowser(wxT("/usr/bin/browser"), address));
        EXPECT_FALSE(Seams::StartBrowser(wxEmptyString, address));
    }
    EXPECT_TRUE(seams.browserStarts.empty());
    EXPECT_TRUE(Seams::StartBrowser(wxEmptyString, wxT("https://sso.example/")));
    EXPECT_EQ(seams.browserStarts.size(), 1u);
}

TEST(ShownText, WhatWouldActIsWrittenAsAnEscape)
{
    const struct {
        const char* name;
        wxString text;
        const wchar_t* shown;
    } cases[] = {
        {"plain Japanese with line breaks", wxT("パスワードが\n違います。\r\n\tもう一度"),
         L"パスワードが\n違います。\r\n\tもう一度"},
        {"leading NUL", wxString(L"\0ログイン", 5), L"\\x00ログイン"},
        {"terminal escape sequence", wxT("\x1B[2J\x1B]0;title\x07x"), L"\\x1B[2J\\x1B]0;title\\x07x"},
        {"DEL and a C1 control", wxString(L"a\x7F" L"b\x85" L"c"), L"a\\x7Fb\\x85c"},
        {"right-to-left override", wxString(L"invoice\x202Etxt.exe"), L"invoice\\u202Etxt.exe"},
        {"isolates and marks", wxString(L"\x2066x\x2069\x200E\x200F\x061C"), L"\\u2066x\\u2069\\u200E\\u200F\\u061C"},
        {"a backslash stays", wxT("C:\\tmp"), L"C:\\tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VisibleEscapes(c.text), wxString(c.shown));
        EXPECT_EQ(TextForMessageBox(c.text), wxString(c.shown));
    }
}

TEST(ShownText, ALabelShowsANameOnOneLineAndAFewHundredCharactersOfIt)
{
    const wxString ellipsis = wxString::FromUTF8("…");
    const struct {
        const char* name;
        wxString text;
        wxString shown;
    } cases[] = {
        {"a Japanese name", wxT("山田 太郎"), wxT("山田 太郎")},
        {"override and pop", wxString(L"taro\x202Enimda\x202C"), wxT("taro\\u202Enimda\\u202C")},
        {"a NUL that would end the label", wxString(L"taro\0admin", 10), wxT("taro\\x00admin")},
        {"line breaks and tabs", wxT("taro\r\nadmin\tx"), wxT("taro\\x0D\\x0Aadmin\\x09x")},
        {"controls", wxT("a\x07\x1B[31mb"), wxT("a\\x07\\x1B[31mb")},
        {"exactly the most", wxString(wxT('x'), kMaxShownNameCharacters), wxString(wxT('x'), kMaxShownNameCharacters)},
        {"a megabyte", wxString(wxT('x'), 1000000), wxString(wxT('x'), kMaxShownNameCharacters) + ellipsis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextForLabel(c.text), c.shown);
    }
}

TEST(ShownText, AMessageBoxShowsAboutTwoThousandCharacters)
{
    const wxString ellipsis = wxString::FromUTF8("…");
    const wxString exact(wxT('あ'), kMaxShownCharacters);
    EXPECT_EQ(TextForMessageBox(exact), exact);
    EXPECT_EQ(TextForMessageBox(exact + wxT("い")), exact + ellipsis);
    const wxString million(wxT('x'), 1000000);
    EXPECT_EQ(TextForMessageBox(million), million.Left(kMaxShownCharacters) + ellipsis);
    // Escapes count as what is shown, so a text of controls is cut as soon.
    const wxString controls(wxT('\x1B'), 1000000);
    const wxString shown = TextForMessageBox(controls);
    EXPECT_LE(shown.length(), kMaxShownCharacters + 4 + 1);
    EXPECT_TRUE(shown.StartsWith(wxT("\\x1B\\x1B")));
    EXPECT_TRUE(shown.EndsWith(ellipsis));
    // The viewer shows the whole text.
    EXPECT_EQ(VisibleEscapes(million), million);
}

}  // namespace
