#include "platform/BrowserAddress.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace Tolvane {

namespace {

bool IsBlankOrControl(wxUniChar::value_type c)
{
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Format characters (Unicode's general category Cf): invisible, yet they
// change how the text around them is shown, so "p\u202Ex" reads as another
// address than the one opened. The bidirectional marks and embeddings are among them.
bool IsFormatCharacter(wxUniChar::value_type c)
{
    static const struct {
        wxUniChar::value_type first, last;
    } kFormat[] = {
        {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
        {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x202A, 0x202E},
        {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    for (const auto& range : kFormat)
        if (c >= range.first && c <= range.last) return true;
    return false;
}

bool IsWebScheme(std::string scheme)
{
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme == "http" || scheme == "https";
}

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Letters, digits, "-._~" and the bytes of characters beyond ASCII (an
// internationalised name, which the browser converts itself).
bool IsHostName(const std::string& host)
{
    for (const char c : host)
        if (!IsAsciiAlnum(c) && c != '-' && c != '.' && c != '_' && c != '~' && static_cast<unsigned char>(c) < 0x80)
            return false;
    return true;
}

bool IsIpv6Text(const std::string& host)
{
    for (const char c : host)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    return true;
}

// Empty (the scheme's own port) or a number of 65535 at most.
bool IsPort(const std::string& port)
{
    unsigned long value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 65535) return false;
    }
    return true;
}

}  // namespace

bool HoldsBlankOrControl(const wxString& text)
{
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxUniChar::value_type c = wxUniChar(*it).GetValue();
        if (IsBlankOrControl(c) || IsFormatCharacter(c)) return true;
    }
    return false;
}

bool IsBrowserAddress(const wxString& address)
{
    if (address.empty() || address[0] == wxT('-') || HoldsBlankOrControl(address)) return false;
    const wxScopedCharBuffer utf8 = address.utf8_str();
    if (utf8.length() == 0) return false;  // a character without a UTF-8 form
    const std::string text(utf8.data(), utf8.length());
    const size_t colon = text.find(':');
    if (colon == std::string::npos || !IsWebScheme(text.substr(0, colon))) return false;
    // Browsers and libcurl alike read "http:/x" and "http:///x" as "http://x".
    size_t start = colon + 1;
    while (start < text.size() && text[start] == '/') ++start;
    if (start - colon - 1 < 1 || start - colon - 1 > 3) return false;
    const size_t end = text.find_first_of("/?#", start);
    // "https://sso.example@evil.example/" names evil.example; no address of
    // the service carries user information, it only makes one host look like
    // another. A backslash ends the host for a browser, not for other parsers.
    const std::string authority = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (authority.find_first_of("@\\") != std::string::npos) return false;
    size_t portAt;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos || close == 1 || !IsIpv6Text(authority.substr(1, close - 1))) return false;
        portAt = close + 1;
        if (portAt < authority.size() && authority[portAt] != ':') return false;
    } else {
        portAt = std::min(authority.find(':'), authority.size());
        if (portAt == 0 || !IsHostName(authority.substr(0, portAt))) return false;
    }
    return portAt >= authority.size() || IsPort(authority.substr(portAt + 1));
}

}  // namespace Tolvane
