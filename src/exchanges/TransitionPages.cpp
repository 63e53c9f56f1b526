#include "exchanges/TransitionPages.h"
#include "exchanges/TransitionPagesUtf8.h"

#include "base/Trace.h"
#include "transport/Regex.h"

#include <cstdint>
#include <cstring>

namespace Tolvane {

namespace {

bool Contains(std::string_view page, std::string_view needle)
{
    return memmem(page.data(), page.size(), needle.data(), needle.size()) != nullptr;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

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
    // One pass over the page answers all four patterns.
    static const PosixRegexSet patterns({R"(<meta.+URL=.+svh\?toid=a\.Welcome\")",
                                         R"(<a.+href=.+svh\?toid=a\.Welcome\")",
                                         R"(<meta.+URL=.+svh\?toid=login\")",
                                         R"(<a.+href=.+svh\?toid=login\")"},
                                        PosixRegex::IgnoreCase);
    const std::vector<bool> m = patterns.MatchEach(page);
    return (m[0] && m[1]) || (m[2] && m[3]);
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
