// The form an address is handed to libcurl in: the very host the user sees,
// in ASCII, or nothing at all.
#include "transport/CurlAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace Tolvane {
namespace {

TEST(CurlAddress, TheHostShownIsTheHostFetched)
{
    // A letter outside CP932 is judged by its place too: within a host label it becomes part of
    // the xn-- form, after the port it makes the port unreadable and the address Malformed.
    const struct {
        const char* name;
        const wchar_t* address;
        // Tells the refusals apart: Malformed, BadHost and UserInfo are separate answers.
        CurlAddressResult result;
        const char* ascii;  // what libcurl gets when Ok
    } cases[] = {
        {"ASCII address as it stands", L"http://127.0.0.1:8080/site/plain?a=b&c=%41#f", CurlAddressResult::Ok,
         "http://127.0.0.1:8080/site/plain?a=b&c=%41#f"},
        {"capital scheme kept for libcurl to read", L"HTTPS://SSO.EXAMPLE/x", CurlAddressResult::Ok,
         "HTTPS://SSO.EXAMPLE/x"},
        {"no scheme: fetched as http", L"127.0.0.1:8080/site/plain", CurlAddressResult::Ok,
         "http://127.0.0.1:8080/site/plain"},
        {"host and path without a scheme", L"www.example.com/page", CurlAddressResult::Ok,
         "http://www.example.com/page"},
        {"an internationalised host in its ASCII form", L"http://例え.jp/", CurlAddressResult::Ok,
         "http://xn--r8jz45g.jp/"},
        {"a Japanese path and query, percent-encoded as UTF-8", L"http://127.0.0.1/ページ?q=値", CurlAddressResult::Ok,
         "http://127.0.0.1/%E3%83%9A%E3%83%BC%E3%82%B8?q=%E5%80%A4"},
        {"a letter outside CP932 in the path", L"http://127.0.0.1:8080/p\u0627", CurlAddressResult::Ok,
         "http://127.0.0.1:8080/p%D8%A7"},
        {"an override in the path stays in the path", L"http://127.0.0.1:8080/p\u202Ex", CurlAddressResult::Ok,
         "http://127.0.0.1:8080/p%E2%80%AEx"},
        // The letter becomes part of the host's own ASCII form, never "?".
        {"a letter outside CP932 inside the host", L"http://attacker.test\u0627.trusted.example/login",
         CurlAddressResult::Ok, "http://attacker.xn--test-35f.trusted.example/login"},
        {"a letter outside CP932 after the port", L"http://127.0.0.1:8080\u0627.trusted.example/login",
         CurlAddressResult::Malformed, ""},
        {"an override in the host", L"http://sso\u202E.example/", CurlAddressResult::BadHost, ""},
        {"an ideographic space in the host", L"http://sso\u3000example/", CurlAddressResult::BadHost, ""},
        {"user and password", L"http://user:pw@127.0.0.1:8080/plain", CurlAddressResult::UserInfo, ""},
        {"user information typed without a scheme", L"user:pw@127.0.0.1/plain", CurlAddressResult::UserInfo, ""},
        {"user information naming another host", L"https://sso.example@evil.example/", CurlAddressResult::UserInfo,
         ""},
        {"empty", L"", CurlAddressResult::Malformed, ""},
        {"bad port", L"http://127.0.0.1:99999/", CurlAddressResult::Malformed, ""},
        {"a lone surrogate half", L"http://127.0.0.1/\xD800", CurlAddressResult::Malformed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so a refused address passes only if CurlAddressForm empties the text;
        // no earlier address can then be fetched by mistake.
        std::string ascii = "left over";
        EXPECT_EQ(CurlAddressForm(c.address, ascii), c.result);
        EXPECT_EQ(ascii, c.ascii);
    }
}

TEST(CurlAddress, ASchemeIsLettersThenColonAndTwoSlashes)
{
    EXPECT_TRUE(HasAddressScheme(wxT("http://x/")));
    // Signs such as + are accepted after the first letter.
    EXPECT_TRUE(HasAddressScheme(wxT("svn+ssh://x/")));
    // A host with a port also has letters before a colon; the missing slashes tell it from a
    // scheme, just as they rule out mailto below.
    EXPECT_FALSE(HasAddressScheme(wxT("localhost:8080/x")));
    EXPECT_FALSE(HasAddressScheme(wxT("127.0.0.1:8080/x")));
    EXPECT_FALSE(HasAddressScheme(wxT("mailto:x@y")));
    // The first character must be a letter, and in the next case there is none at all.
    EXPECT_FALSE(HasAddressScheme(wxT("1http://x/")));
    EXPECT_FALSE(HasAddressScheme(wxT("://x/")));
}

}  // namespace
}  // namespace Tolvane
