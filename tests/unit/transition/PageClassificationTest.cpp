/*
 * Feeds hand-made pages to ClassifyTargetPage and to the single recognisers and compares the
 * answers. A table fixes what each test accepts and which test wins when a page satisfies two of
 * them; every row runs once as bytes and once as wide text. Further tests cover bodies that are
 * not UTF-8 and pages of more than 3 MiB. The last one generates pages and takes four regular
 * expressions as the reference for the manager site's answer. Many rows are built from the
 * constants and helpers at the top, so a change to one of those shifts several expectations at
 * once.
 */
#include "exchanges/TransitionPages.h"
#include "transport/Regex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Tolvane;

namespace {

// Holds everything the gateway test asks for. Rows below take away the end marker or the submit
// script, or requote the action, and each such page drops to ordinary.
const char kGateway[] =
    "<html><head><title>Tolvane -Gateway-</title></head>\n"
    "<body onload=\"document.tolvane.submit();\">\n"
    "<form id=\"tolvane\" name=\"tolvane\" action=\"/tolvane/gateway\" method=\"post\">\n"
    "</form><!-- tolvane -->\n</body></html>";

// toid goes into the refresh tag and linkToid into the anchor, so a caller can build matching
// pairs, mixed pairs or a page where only one half fits.
std::string Manager(const std::string& toid, const std::string& linkToid)
{
    return "<html><head><title>[Tolvane]</title>\n"
           "<meta http-equiv=\"refresh\" content=\"0; URL=/tolvane/svh?toid=" + toid + "\">\n"
           "</head><body><a href=\"/tolvane/svh?toid=" + linkToid + "\">next</a></body></html>";
}

// Works on its own copy and removes the first occurrence only. The part must occur in the page:
// otherwise find gives npos and erase throws std::out_of_range, which keeps a row from quietly
// testing an unchanged page.
std::string Without(std::string page, const std::string& part)
{
    page.erase(page.find(part), part.size());
    return page;
}

// Carries the logon marker together with the locale key, since the marker alone leaves a page
// ordinary. The type is "login" and not "account", so the page stays a plain logon page.
const char kLogon[] = "{\"TlvnWLogonProc\":\"1\",\"locale.locale\":\"ja\",\"type\":\"login\"}";
// Both field names stand in double quotes. With single quotes, or with one name missing, the page
// is not taken for a relay page.
const char kSaml[] =
    "<form method=\"post\" action=\"https://idp.example/sso\">"
    "<input type=\"hidden\" name=\"RelayState\" value=\"r\"/>"
    "<input type=\"hidden\" name=\"SAMLRequest\" value=\"q\"/></form>";

struct Case {
    const char* name;
    std::string page;
    TargetPageClass expected;
};

}  // namespace

TEST(PageClassification, FirstMatchingTestDecidesInOrder)
{
    // Rows that join two kinds of page fix the precedence: registration and reissue come before
    // logon, gateway before SAML, manager site before logon. A registration marker without the
    // locale key does not end the search, so the same page can still turn out to be a reissue
    // page. The requoting row replaces 25 characters, the exact length of the action attribute
    // with its quotes.
    const Case cases[] = {
        {"empty page", "", TargetPageOrdinary},
        {"ordinary page", "<html><title>Shop</title><a href=\"/x\">x</a></html>", TargetPageOrdinary},
        {"terminal registration", "{\"TlvnMConfProc\":1,\"locale.locale\":\"ja\"}", TargetPageTerminalRegistration},
        {"registration marker without locale is not a registration page", "{\"TlvnMConfProc\":1}",
         TargetPageOrdinary},
        {"registration marker without locale goes on to the reissue test",
         "{\"TlvnMConfProc\":1,\"TlvnWReissuePwdProc\":1}", TargetPageReissuePassword},
        {"registration wins over logon",
         "TlvnMConfProc " + std::string(kLogon), TargetPageTerminalRegistration},
        {"reissue without locale", "{\"TlvnWReissuePwdProc\":1}", TargetPageReissuePassword},
        {"reissue wins over logon", "TlvnWReissuePwdProc " + std::string(kLogon), TargetPageReissuePassword},
        {"gateway", kGateway, TargetPageGateway},
        {"gateway wins over a SAML page", std::string(kGateway) + kSaml, TargetPageGateway},
        {"gateway without its end marker", Without(kGateway, "<!-- tolvane -->"), TargetPageOrdinary},
        {"gateway without its submit script", Without(kGateway, "document.tolvane.submit();"), TargetPageOrdinary},
        {"gateway form with the action in single quotes",
         std::string(kGateway).replace(std::string(kGateway).find("action=\"/tolvane/gateway\""), 25,
                                       "action='/tolvane/gateway'"),
         TargetPageOrdinary},
        {"manager site, login pair", Manager("login", "login"), TargetPageManagerSite},
        {"manager site, welcome pair", Manager("a.Welcome", "a.Welcome"), TargetPageManagerSite},
        // "." matches everything, so a pattern may run from one tag into a later one.
        {"manager site, pairs mixed: the login pair spans the tags", Manager("a.Welcome", "login"),
         TargetPageManagerSite},
        {"manager site, meta without link",
         "<title>[Tolvane]</title><meta content=\"0; URL=/svh?toid=login\">", TargetPageOrdinary},
        {"manager site without its title", Without(Manager("login", "login"), "<title>[Tolvane]</title>"),
         TargetPageOrdinary},
        {"manager patterns ignore case",
         "<title>[Tolvane]</title><META content=\"0;url=/x/SVH?TOID=LOGIN\"><A HREF=\"/x/svh?toid=Login\">",
         TargetPageManagerSite},
        {"manager patterns span line breaks",
         "<title>[Tolvane]</title><meta\nhttp-equiv=\"refresh\"\ncontent=\"0;\nURL=/svh?toid=login\">"
         "<a\nhref=\n\"/svh?toid=login\">",
         TargetPageManagerSite},
        {"manager link must end right after the toid", Manager("loginx", "loginx"), TargetPageOrdinary},
        {"manager site wins over logon markers", Manager("login", "login") + kLogon, TargetPageManagerSite},
        {"SAML relay", kSaml, TargetPageSamlRelay},
        {"SAML names in single quotes", "name='RelayState' name='SAMLRequest'", TargetPageOrdinary},
        {"SAML with one name only", "name=\"RelayState\"", TargetPageOrdinary},
        {"account logon", "{\"TlvnWLogonProc\":1,\"locale.locale\":\"ja\",\"type\":\"account\"}",
         TargetPageAccountLogon},
        {"account type in any case and spacing",
         "{\"TlvnWLogonProc\":1,\"locale.locale\":\"ja\",\"TYPE\"   :  \"Account\"}", TargetPageAccountLogon},
        {"account type needs the closing quote",
         "{\"TlvnWLogonProc\":1,\"locale.locale\":\"ja\",\"type\":\"accounts\"}", TargetPageLogon},
        {"account type on a page that is no logon page", "{\"type\":\"account\"}", TargetPageOrdinary},
        {"logon", kLogon, TargetPageLogon},
        {"logon marker without locale", "{\"TlvnWLogonProc\":1}", TargetPageOrdinary},
        {"markers are case-sensitive", "{\"tlvnwlogonproc\":1,\"locale.locale\":\"ja\"}", TargetPageOrdinary},
        {"non-ASCII text around the markers", "ログイン " + std::string(kLogon) + " 日本語", TargetPageLogon},
    };
    // The byte and the wide text overloads must agree on every row; the suffix in the message
    // tells which of them failed.
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyTargetPage(c.page), c.expected) << c.name << " (bytes)";
        EXPECT_EQ(ClassifyTargetPage(wxString::FromUTF8(c.page)), c.expected) << c.name << " (text)";
    }
}

TEST(PageClassification, RecognisersOnWideText)
{
    EXPECT_TRUE(IsTolvaneGatewaySite(wxString::FromUTF8(kGateway)));
    EXPECT_FALSE(IsTolvaneGatewaySite(wxString::FromUTF8(kLogon)));
    EXPECT_TRUE(IsTolvaneManagerSite(wxString::FromUTF8(Manager("a.Welcome", "a.Welcome"))));
    // The refresh tag fits the login pair, but the link fits neither pair, and half a pair is not
    // enough.
    EXPECT_FALSE(IsTolvaneManagerSite(wxString::FromUTF8(Manager("login", "a.Other"))));
    EXPECT_TRUE(IsLogonProcPage(wxString::FromUTF8(kLogon)));
    EXPECT_FALSE(IsAccountLogonPage(wxString::FromUTF8(kLogon)));
    EXPECT_TRUE(IsSamlRelayPage(wxString::FromUTF8(kSaml)));
    EXPECT_FALSE(IsSamlRelayPage(wxString()));
}

TEST(PageClassification, BodyThatIsNotUtf8CountsAsEmpty)
{
    const std::string logon(kLogon);
    // Every entry contains the complete logon page, which would be recognised if the damaged bytes
    // were merely skipped or replaced. The ordinary result shows that one bad sequence discards
    // the whole body.
    const std::string bad[] = {
        logon + "\xff",                  // never valid
        logon + "\xc0\xaf",              // overlong "/"
        logon + "\xed\xa0\x80",          // surrogate
        logon + "\xf4\x90\x80\x80",      // past U+10FFFF
        logon + "\xe6\x97",              // cut short at the end
        "\x82\xa0" + logon,              // a CP932 page
    };
    for (const auto& page : bad) EXPECT_EQ(ClassifyTargetPage(page), TargetPageOrdinary) << page;
    // The counterpart: well-formed sequences of four and three bytes after the same page leave it
    // a logon page.
    EXPECT_EQ(ClassifyTargetPage(logon + "\xf0\x9f\x98\x80\xe6\x97\xa5"), TargetPageLogon);
}

// Pages far larger than a form page: a backtracking or size-limited engine gives
// up here and answers "no match".
TEST(PageClassification, LargeManagerPagesStillMatch)
{
    std::string filler;
    // Each line is 50 bytes, so 62915 of them are added. They repeat the opening, the key and
    // parts of the target but never "svh?toid=", which gives an engine many starts that lead
    // nowhere.
    while (filler.size() < 3 * 1024 * 1024)
        filler += "<meta name=\"keywords\" content=\"URL=a, svh, toid\">\n";
    // The real tags come after the filler here and before it in the next check; the last check has
    // the title and the filler alone and must not match.
    EXPECT_EQ(ClassifyTargetPage("<title>[Tolvane]</title>" + filler + Manager("login", "login")),
              TargetPageManagerSite);
    EXPECT_EQ(ClassifyTargetPage(Manager("login", "login") + filler), TargetPageManagerSite);
    EXPECT_EQ(ClassifyTargetPage("<title>[Tolvane]</title>" + filler), TargetPageOrdinary);
}

// The manager site's recogniser against the four patterns as the regular-
// expression engine reads them (leftmost-longest, "." matching line breaks,
// letter case ignored with Unicode folding): pages put together from the
// patterns' pieces, near misses and the characters between them, so every
// order, overlap and missing gap occurs.
TEST(PageClassification, ManagerSiteAgreesWithItsPatterns)
{
    // The order matters to byPatterns below: 0 and 1 are the welcome pair, 2 and 3 the login pair,
    // each with the refresh tag first and the link second.
    const PosixRegexSet patterns({R"(<meta.+URL=.+svh\?toid=a\.Welcome\")", R"(<a.+href=.+svh\?toid=a\.Welcome\")",
                                  R"(<meta.+URL=.+svh\?toid=login\")", R"(<a.+href=.+svh\?toid=login\")"},
                                 PosixRegex::IgnoreCase);
    ASSERT_TRUE(patterns.IsValid());
    auto byPatterns = [&](const std::string& page) {
        const std::vector<bool> m = patterns.MatchEach(page);
        // Both halves must come from the same pair. A welcome refresh with a login link can still
        // pass, because the login refresh pattern may run on into the link.
        return (m[0] && m[1]) || (m[2] && m[3]);
    };
    // Put in front of every page, since without the title the answer would be ordinary whatever
    // the patterns say. It contains neither "<meta" nor "<a", so it adds nothing to a match.
    const std::string title = "<title>[Tolvane]</title>";
    // Openings, keys, targets and what may stand between them; a piece list
    // per slot, so that the pieces mostly come in an order that can match.
    const std::vector<std::vector<std::string>> slots = {
        {"<meta", "<META ", "<Meta", "<a", "<A ", "<ab", "<", "", "URL="},
        {"URL=", "url=", "Url =", "href=", "HREF=", "hre f=", "", "<a", "="},
        {"svh?toid=login\"", "SVH?TOID=LOGIN\"", "\xC5\xBFvh?toid=login\"", "svh?toid=a.Welcome\"",
         "Svh?toId=A.WELCOME\"", "\xC5\xBFvh?toid=a.welcome\"", "svh?toid=loginx", "svh?toid=aXwelcome\"",
         "vh?toid=login\"", "svh?", "?", ""},
    };
    // Two of the 14 entries are empty, so pieces often touch. As ".+" needs at least one
    // character, "<meta" directly followed by "URL=" must not count as a match by itself.
    const std::vector<std::string> between = {"", "", "x", " ", "\n", "\xE4\xBE\x8B", "\xC5\xBF", "s", "K",
                                              "\xE2\x84\xAA", "?", "=", "\"", "<"};
    // A fixed seed gives the same pages on every run, so a failure can be repeated. The arithmetic
    // wraps at 32 bits, and the shift drops the low bits, which repeat after very short periods in
    // such a generator.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int managers = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string page = title;
        // Six to fifteen pieces, enough for at least two rounds through the three slots.
        const int count = 6 + static_cast<int>(next() % 10);
        for (int k = 0; k < count; ++k) {
            // next() % 4 / 3 is 1 for a remainder of 3 and otherwise 0, so about one piece in four
            // comes from the following slot. For k = 1 that means slot 1 or, less often, slot 2;
            // for k = 2 it wraps round to slot 0.
            const std::vector<std::string>& slot = slots[(k + next() % 4 / 3) % slots.size()];
            page += slot[next() % slot.size()];
            page += between[next() % between.size()];
        }
        const bool expected = byPatterns(page);
        managers += expected ? 1 : 0;
        // ASSERT ends the test at the first disagreement and prints the page that caused it.
        ASSERT_EQ(ClassifyTargetPage(page) == TargetPageManagerSite, expected) << page;
        // Every piece holds whole UTF-8 characters, so joining them in any order still converts to
        // wide text.
        ASSERT_EQ(IsTolvaneManagerSite(wxString::FromUTF8(page)), expected) << page;
    }
    // Both answers occur often enough for the comparison to mean something.
    EXPECT_GT(managers, 100);
    // Out of 20000 pages, the two bounds demand at least 101 that match and at least 1001 that do
    // not.
    EXPECT_LT(managers, 19000);
}
