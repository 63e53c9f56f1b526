/*
 * Runs tables of fixed addresses, page texts and header blocks through the functions that prepare
 * a hand-over to another server. They cover the path from finding the target in a page, through
 * building its address and the body to post, to working out where a chain of redirects ended.
 * Inputs and results are plain text, so no server is needed. In the page tables, a null
 * expectation means that the search must report failure.
 */
#include "exchanges/TransitionHandOver.h"

#include <gtest/gtest.h>

using namespace Tolvane;

TEST(HandOver, TargetAddress)
{
    struct Case {
        const char* name;
        const char* url;
        const char* target;
        const char* newUrl;
        const char* redirected;  // what redirectedUrl is afterwards (it starts as "first")
    };
    const Case cases[] = {
        {"path from an address with a path", "http://h:81/site/gw?x=1", "/tolvane/gateway",
         "http://h:81/tolvane/gateway", "first"},
        {"path from an address without a path", "http://h:81", "/tolvane/gateway", "http://h:81/tolvane/gateway",
         "first"},
        {"relative target goes right after the host", "http://h:81/site/gw", "tolvane/gw", "http://h:81tolvane/gw",
         "first"},
        {"absolute target", "http://h:81/site", "https://idp.example/sso?a=1", "https://idp.example/sso?a=1",
         "https://idp.example/sso?a=1"},
        {"scheme and host alone is not absolute", "http://h:81/site", "https://idp.example",
         "http://h:81https://idp.example", "first"},
        {"address without a host part", "h/p", "/g", "h/p/g", "first"},
    };
    for (const auto& c : cases) {
        // The starting value shows whether the call wrote to it; an absolute target is the one
        // kind here that does.
        wxString redirected = wxT("first");
        EXPECT_EQ(BuildHandOverUrl(c.url, c.target, redirected), wxString(c.newUrl)) << c.name;
        EXPECT_EQ(redirected, wxString(c.redirected)) << c.name;
    }
}

TEST(HandOver, GatewayPostBody)
{
    // The address becomes one form field, so =, &, + and % are escaped with lowercase hex, while
    // :, /, ? and non-ASCII letters stay. The percent sign of an existing escape is escaped as
    // well: %7e becomes %257e. An address without a path gets a closing slash.
    const std::pair<const char*, const char*> cases[] = {
        {"http://h:81/site/gw", "toid=gateway&ref=http://h:81/site/gw"},
        {"http://h:81", "toid=gateway&ref=http://h:81/"},
        {"http://h/p?a=1&b=2+3%7e", "toid=gateway&ref=http://h/p?a%3d1%26b%3d2%2b3%257e"},
        {"http://h/日本", "toid=gateway&ref=http://h/日本"},
    };
    for (const auto& [url, body] : cases)
        EXPECT_EQ(BuildGatewayPostBody(wxString::FromUTF8(url)), wxString::FromUTF8(body)) << url;
}

TEST(HandOver, GatewayActionAndManagerLink)
{
    struct Case {
        const char* page;
        const char* found;  // nullptr: not found
    };
    // The action is returned as written in the page, whether a path or a full address. A form with
    // another id, or one with no action, counts as not found.
    const Case gateways[] = {
        {"<form id=\"tolvane\" name=\"tolvane\" action=\"/tolvane/gateway\" method=\"post\"></form>",
         "/tolvane/gateway"},
        {"<form id=\"tolvane\" name=\"tolvane\" action=\"https://gw.example/g\"></form>", "https://gw.example/g"},
        {"<form id=\"other\" action=\"/x\"></form>", nullptr},
        {"<form id=\"tolvane\" name=\"tolvane\" method=\"post\"></form>", nullptr},
        {"<form id=\"tolvane\" action = \"/x\"></form>", nullptr},
    };
    for (const auto& c : gateways) {
        wxString action;
        EXPECT_EQ(FindGatewayAction(c.page, action), c.found != nullptr) << c.page;
        // The output is compared only where a match is expected; its content after a miss is left
        // open.
        if (c.found) {
            EXPECT_EQ(action, wxString(c.found)) << c.page;
        }
    }
    // In the first page the link comes from the first anchor, /other, although a later anchor
    // holds the login address. Attributes standing before href do not matter.
    const Case managers[] = {
        {"<meta URL=/svh?toid=login\"><a class=\"x\" href=\"/other\">o</a><a href=\"/svh?toid=login\">",
         "/other"},
        {"<a name=\"top\"></a><a href=\"/svh\">", nullptr},
        {"<A href=\"/svh\">", nullptr},
        {"no anchors", nullptr},
    };
    for (const auto& c : managers) {
        wxString link;
        EXPECT_EQ(FindManagerLink(c.page, link), c.found != nullptr) << c.page;
        if (c.found) {
            EXPECT_EQ(link, wxString(c.found)) << c.page;
        }
    }
}

TEST(HandOver, SamlRelayForm)
{
    struct Case {
        const char* name;
        const char* page;
        const char* action;  // nullptr: no usable form
        const char* relayState;
        const char* samlRequest;
    };
    // Tag and attribute names may be in any case, with spaces around the equals sign, but the
    // field names RelayState and SAMLRequest must match exactly. Both fields have to lie inside a
    // closed form. A space or > in a value, or a space in the action, makes the whole form
    // unusable; no partial result is accepted.
    const Case cases[] = {
        {"ordinary relay page",
         "<html><body onload=\"document.forms[0].submit()\">\n"
         "<form method=\"post\" action=\"https://idp.example/sso\">\n"
         "<input type=\"hidden\" name=\"RelayState\" value=\"tok-1\"/>\n"
         "<input type=\"hidden\" name=\"SAMLRequest\" value=\"PHNhbWw+Cg==\"/>\n"
         "</form></body></html>",
         "https://idp.example/sso", "tok-1", "PHNhbWw+Cg=="},
        {"form and action ignore case, inputs in either order",
         "< FORM METHOD=\"POST\" ACTION=\"https://idp/x\">"
         "<INPUT TYPE=\"hidden\" NAME = \"SAMLRequest\" VALUE = \"q\">"
         "<Input type=\"hidden\" Name=\"RelayState\" Value=\"r\"></ Form >",
         "https://idp/x", "r", "q"},
        {"input names are case-sensitive",
         "<form action=\"https://idp/x\"><input type=\"hidden\" name=\"relaystate\" value=\"r\">"
         "<input type=\"hidden\" name=\"SAMLRequest\" value=\"q\"></form>",
         nullptr, nullptr, nullptr},
        {"value holding a space",
         "<form action=\"https://idp/x\"><input type=\"hidden\" name=\"RelayState\" value=\"r s\">"
         "<input type=\"hidden\" name=\"SAMLRequest\" value=\"q\"></form>",
         nullptr, nullptr, nullptr},
        {"value holding >",
         "<form action=\"https://idp/x\"><input type=\"hidden\" name=\"RelayState\" value=\"r>s\">"
         "<input type=\"hidden\" name=\"SAMLRequest\" value=\"q\"></form>",
         nullptr, nullptr, nullptr},
        {"input without value",
         "<form action=\"https://idp/x\"><input type=\"hidden\" name=\"RelayState\">"
         "<input type=\"hidden\" name=\"SAMLRequest\" value=\"q\"></form>",
         nullptr, nullptr, nullptr},
        {"action holding a space",
         "<form action=\"https://idp/x y\"><input type=\"hidden\" name=\"RelayState\" value=\"r\">"
         "<input type=\"hidden\" name=\"SAMLRequest\" value=\"q\"></form>",
         nullptr, nullptr, nullptr},
        {"form never closed",
         "<form action=\"https://idp/x\"><input type=\"hidden\" name=\"RelayState\" value=\"r\">"
         "<input type=\"hidden\" name=\"SAMLRequest\" value=\"q\">",
         nullptr, nullptr, nullptr},
        {"inputs outside the form",
         "<input type=\"hidden\" name=\"RelayState\" value=\"r\"><form action=\"https://idp/x\">x</form>"
         "<input type=\"hidden\" name=\"SAMLRequest\" value=\"q\">",
         nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SamlRelayForm form;
        const bool ok = ParseSamlRelayForm(c.page, form);
        EXPECT_EQ(ok, c.action != nullptr) << c.name;
        // Also stops when a form was accepted that should not have been: the expected texts are
        // null there and cannot be compared.
        if (!ok || !c.action) continue;
        EXPECT_EQ(form.action, wxString(c.action)) << c.name;
        EXPECT_EQ(form.relayState, wxString(c.relayState)) << c.name;
        EXPECT_EQ(form.samlRequest, wxString(c.samlRequest)) << c.name;
    }

    SamlRelayForm form;
    form.relayState = wxT("a/b c");
    form.samlRequest = wxT("PHNhbWw+Cg==");
    // Here the slash is escaped too, unlike in the gateway body, and a space becomes %20. The plus
    // sign must become %2b, because a form decoder would read a bare one as a space and change the
    // request.
    EXPECT_EQ(BuildSamlPostBody(form), wxString(wxT("RelayState=a%2fb%20c&SAMLRequest=PHNhbWw%2bCg%3d%3d")));
}

TEST(HandOver, RedirectedAddress)
{
    const wxString url = wxT("http://h:81/site/a");
    struct Case {
        const char* name;
        long redirects;
        const char* headers;
        const char* expected;
    };
    const Case cases[] = {
        {"no redirect", 0, "HTTP/1.1 200 OK\r\n\r\n", "http://h:81/site/a"},
        {"absolute value", 1, "HTTP/1.1 302 Found\r\nLocation: http://Other:82/P?q=1\r\n\r\nHTTP/1.1 200 OK\r\n\r\n",
         "http://Other:82/P?q=1"},
        {"path", 1, "HTTP/1.1 302 Found\r\nLocation: /login\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", "http://h:81/login"},
        {"relative to the requested folder", 1,
         "HTTP/1.1 302 Found\r\nLocation: next?x=1\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", "http://h:81/site/next?x=1"},
        {"relative to the address of its own hop", 2,
         "HTTP/1.1 302 Found\r\nLocation: http://o:82/x/y\r\n\r\n"
         "HTTP/1.1 302 Found\r\nLocation: ../z\r\n\r\nHTTP/1.1 200 OK\r\n\r\n",
         "http://o:82/z"},
        {"header names in any case", 2,
         "HTTP/1.1 302 Found\r\nlocation: /b/c\r\n\r\n"
         "HTTP/1.1 302 Found\r\nLOCATION: d\r\n\r\nHTTP/1.1 200 OK\r\n\r\n",
         "http://h:81/b/d"},
        {"a location on the final answer is not a hop", 1,
         "HTTP/1.1 302 Found\r\nLocation: /new\r\n\r\nHTTP/1.1 201 Created\r\nLocation: /elsewhere\r\n\r\n",
         "http://h:81/new"},
        {"chain not readable: the final address", 1, "HTTP/1.1 302 Found\r\n\r\nHTTP/1.1 200 OK\r\n\r\n",
         "http://h:81/effective"},
    };
    for (const auto& c : cases) {
        // No other input holds this address, so seeing it in a result proves that the fallback was
        // taken, as when a redirect carries no Location.
        const wxString effective = wxT("http://h:81/effective");
        EXPECT_EQ(ResolveRedirectedUrl(url, c.redirects, c.headers, effective), wxString(c.expected)) << c.name;
    }
}
