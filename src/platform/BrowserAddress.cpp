#include "platform/BrowserAddress.h"

#include "platform/UrlParts.h"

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
    UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, utf8.data(), 0) != CURLUE_OK) return false;
    std::string scheme, host, ignored;
    if (!GetUrlPart(url.get(), CURLUPART_SCHEME, scheme) || !GetUrlPart(url.get(), CURLUPART_HOST, host)) return false;
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (scheme != "http" && scheme != "https") return false;
    if (host.empty()) return false;
    // "https://sso.example@evil.example/" names evil.example; no address of
    // the service carries user information, it only makes one host look like another.
    if (GetUrlPart(url.get(), CURLUPART_USER, ignored) || GetUrlPart(url.get(), CURLUPART_PASSWORD, ignored)) return false;
    return true;
}

}  // namespace Tolvane
