#include "exchanges/TransitionPages.h"
#include "exchanges/TransitionPagesUtf8.h"

#include "base/Trace.h"
#include "transport/Regex.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Tolvane {

namespace {

bool Contains(std::string_view page, std::string_view needle)
{
    return memmem(page.data(), page.size(), needle.data(), needle.size()) != nullptr;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The manager site's four patterns ("<meta.+URL=.+svh\?toid=a\.Welcome\"" and
// the like, ignoring case, "." matching anything) only ask whether three
// markers occur in order with something between them. The earliest opening
// and the earliest key after it leave the most room for the target, so the
// answer takes the first opening, the first key after it and the last target:
// a few searches that each stop at their find, rather than an automaton
// stepping through every byte of the page.

// Length of the marker (lower case) at i in the page, letters in either case;
// npos when it is not there. An "s" also stands for the long s U+017F, which
// Unicode case folding (as the regular-expression engine applies it) counts
// as an s.
size_t FoldedLength(std::string_view page, size_t i, std::string_view marker)
{
    const size_t start = i;
    for (const char m : marker) {
        if (i >= page.size()) return std::string_view::npos;
        const char c = page[i];
        const bool letter = m >= 'a' && m <= 'z';
        if (c == m || (letter && c == m - 'a' + 'A')) {
            ++i;
        } else if (m == 's' && i + 1 < page.size() && static_cast<unsigned char>(c) == 0xC5 &&
                   static_cast<unsigned char>(page[i + 1]) == 0xBF) {
            i += 2;
        } else {
            return std::string_view::npos;
        }
    }
    return i - start;
}

constexpr size_t kNone = std::string_view::npos;

// First index at or after `from` where the marker starts. Its byte at
// `anchor` is no letter, so a plain byte search finds the candidates; the
// marker's letters before the anchor hold no "s", so each has one byte.
size_t FindFolded(std::string_view page, size_t from, std::string_view marker, size_t anchor)
{
    const char a = marker[anchor];
    size_t at = from + anchor;
    while (at < page.size()) {
        const void* hit = std::memchr(page.data() + at, a, page.size() - at);
        if (hit == nullptr) return kNone;
        const size_t p = static_cast<size_t>(static_cast<const char*>(hit) - page.data());
        if (FoldedLength(page, p - anchor, marker) != kNone) return p - anchor;
        at = p + 1;
    }
    return kNone;
}

struct ManagerLinks {
    bool metaToWelcome = false, anchorToWelcome = false, metaToLogin = false, anchorToLogin = false;
};

ManagerLinks FindManagerLinks(std::string_view page)
{
    // Earliest openings, then the earliest key one character or more past each.
    const size_t meta = FindFolded(page, 0, "<meta", 0);
    const size_t anchor = FindFolded(page, 0, "<a", 0);
    constexpr std::string_view kUrl = "url=", kHref = "href=";
    const size_t url = meta == kNone ? kNone : FindFolded(page, meta + 6, kUrl, kUrl.size() - 1);
    const size_t href = anchor == kNone ? kNone : FindFolded(page, anchor + 3, kHref, kHref.size() - 1);
    // A target counts when it starts one character or more past the key.
    const size_t urlBound = url == kNone ? kNone : url + kUrl.size() + 1;
    const size_t hrefBound = href == kNone ? kNone : href + kHref.size() + 1;
    const size_t lowest = std::min(urlBound, hrefBound);
    if (lowest == kNone) return ManagerLinks{};

    // Latest targets, from the end back to the lowest start that can count:
    // "svh?toid=" (the "s" possibly the long s) before "a.welcome\"" or "login\"".
    size_t welcome = kNone, login = kNone;
    size_t end = page.size();
    while (end > lowest && (welcome == kNone || login == kNone)) {
        const void* hit = memrchr(page.data() + lowest, '?', end - lowest);
        if (hit == nullptr) break;
        const size_t q = static_cast<size_t>(static_cast<const char*>(hit) - page.data());
        end = q;
        if (q < 3 || FoldedLength(page, q - 2, "vh?toid=") == kNone) continue;
        size_t start;
        if (FoldedLength(page, q - 3, "s") == 1)
            start = q - 3;
        else if (q >= 4 && FoldedLength(page, q - 4, "s") == 2)
            start = q - 4;
        else
            continue;
        const size_t rest = q + 6;  // just past "toid="
        if (welcome == kNone && FoldedLength(page, rest, "a.welcome\"") != kNone) welcome = start;
        if (login == kNone && FoldedLength(page, rest, "login\"") != kNone) login = start;
    }
    auto reaches = [](size_t target, size_t bound) { return target != kNone && bound != kNone && target >= bound; };
    ManagerLinks links;
    links.metaToWelcome = reaches(welcome, urlBound);
    links.anchorToWelcome = reaches(welcome, hrefBound);
    links.metaToLogin = reaches(login, urlBound);
    links.anchorToLogin = reaches(login, hrefBound);
    return links;
}

std::string_view Utf8View(const wxScopedCharBuffer& buffer)
{
    return std::string_view(buffer.data(), buffer.length());
}

}  // namespace

bool IsValidUtf8(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // Pages are mostly ASCII: skip eight such bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t chunk;
            std::memcpy(&chunk, s + i, 8);
            if ((chunk & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;  // no overlong forms
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
        } else {
            return false;
        }
        if (i + len > n) return false;
        if (s[i + 1] < lo || s[i + 1] > hi) return false;
        for (size_t k = 2; k < len; ++k)
            if (!IsContinuation(s[i + k])) return false;
        i += len;
    }
    return true;
}

namespace Utf8Pages {

bool IsTolvaneGatewaySite(std::string_view page)
{
    return Contains(page, "<title>Tolvane -Gateway-</title>") &&
           Contains(page, "document.tolvane.submit();") &&
           Contains(page, "<form id=\"tolvane\" name=\"tolvane\" action=\"") &&
           Contains(page, "</form><!-- tolvane -->");
}

bool IsTolvaneManagerSite(std::string_view page)
{
    if (!Contains(page, "<title>[Tolvane]</title>")) return false;
    const ManagerLinks links = FindManagerLinks(page);
    return (links.metaToWelcome && links.anchorToWelcome) || (links.metaToLogin && links.anchorToLogin);
}

bool IsLogonProcPage(std::string_view page)
{
    return Contains(page, "TlvnWLogonProc") && Contains(page, "locale.locale");
}

bool IsAccountLogonPage(std::string_view page)
{
    if (!IsLogonProcPage(page)) return false;
    static const PosixRegex accountType(R"(\"type\" *: *\"account\")", PosixRegex::IgnoreCase);
    return accountType.Matches(page);
}

bool IsSamlRelayPage(std::string_view page)
{
    return Contains(page, "\"RelayState\"") && Contains(page, "\"SAMLRequest\"");
}

TargetPageClass Classify(std::string_view page)
{
    if (Contains(page, "TlvnMConfProc") && Contains(page, "locale.locale"))
        return TargetPageTerminalRegistration;
    if (Contains(page, "TlvnWReissuePwdProc")) return TargetPageReissuePassword;
    if (IsTolvaneGatewaySite(page)) return TargetPageGateway;
    if (IsTolvaneManagerSite(page)) return TargetPageManagerSite;
    if (IsSamlRelayPage(page)) return TargetPageSamlRelay;
    if (IsAccountLogonPage(page)) return TargetPageAccountLogon;
    if (IsLogonProcPage(page)) return TargetPageLogon;
    return TargetPageOrdinary;
}

}  // namespace Utf8Pages

bool IsTolvaneGatewaySite(const wxString& page)
{
    const bool result = Utf8Pages::IsTolvaneGatewaySite(Utf8View(page.utf8_str()));
    TV_TRACE("result = %d", result);
    return result;
}

bool IsTolvaneManagerSite(const wxString& page)
{
    const bool result = Utf8Pages::IsTolvaneManagerSite(Utf8View(page.utf8_str()));
    TV_TRACE("result = %d", result);
    return result;
}

bool IsLogonProcPage(const wxString& page)
{
    const bool result = Utf8Pages::IsLogonProcPage(Utf8View(page.utf8_str()));
    TV_TRACE("result = %d", result);
    return result;
}

bool IsAccountLogonPage(const wxString& page)
{
    const bool result = Utf8Pages::IsAccountLogonPage(Utf8View(page.utf8_str()));
    TV_TRACE("result = %d", result);
    return result;
}

bool IsSamlRelayPage(const wxString& page)
{
    const bool result = Utf8Pages::IsSamlRelayPage(Utf8View(page.utf8_str()));
    TV_TRACE("result = %d", result);
    return result;
}

TargetPageClass ClassifyTargetPage(const std::string& utf8Body)
{
    // A body that does not decode is an empty page text, which no test accepts.
    if (!IsValidUtf8(utf8Body)) return TargetPageOrdinary;
    return Utf8Pages::Classify(utf8Body);
}

TargetPageClass ClassifyTargetPage(const wxString& page)
{
    return Utf8Pages::Classify(Utf8View(page.utf8_str()));
}

}  // namespace Tolvane
