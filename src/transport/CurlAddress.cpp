/*
 * Turns an address typed or received as Unicode into the pure ASCII text that libcurl is given.
 * The address gets a scheme if it has none, is parsed by libcurl's own URL parser, and is refused
 * if it carries a user name or password. ASCII addresses then pass through unchanged; in others
 * the host is replaced inside the parsed URL, and the remaining high bytes are escaped after the
 * URL is put together again.
 */
#include "transport/CurlAddress.h"

#include "transport/UrlParts.h"

#include <idn2.h>

#include <memory>

namespace Tolvane {

namespace {

struct IdnTextFree {
    void operator()(char* text) const { idn2_free(text); }
};

bool IsAscii(const std::string& bytes)
{
    // The bytes must be read as unsigned: where char is signed, none would compare as 0x80 or
    // more.
    for (unsigned char b : bytes)
        if (b >= 0x80) return false;
    return true;
}

bool IsSchemeCharacter(wxUniChar c, bool first)
{
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-';
}

// The host in its ASCII form, converted as libcurl converts it itself, but
// from UTF-8 whatever the locale (libcurl reads the locale's encoding).
bool AsciiHost(const std::string& utf8Host, std::string& ascii)
{
    // The second, transitional set of rules is tried only when the first lookup fails.
    const int tries[] = {IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL, IDN2_TRANSITIONAL};
    for (int flags : tries) {
        char* out = nullptr;
        if (idn2_lookup_u8(reinterpret_cast<const uint8_t*>(utf8Host.c_str()), reinterpret_cast<uint8_t**>(&out),
                           flags) != IDN2_OK ||
            out == nullptr)
            continue;
        std::unique_ptr<char, IdnTextFree> owned(out);
        ascii = out;
        return IsAscii(ascii);
    }
    return false;
}

void AppendPercentEncodedHigh(std::string& out, const std::string& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            out += static_cast<char>(b);
            continue;
        }
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
}

}  // namespace

bool HasAddressScheme(const wxString& address)
{
    size_t i = 0;
    while (i < address.length() && IsSchemeCharacter(address[i], i == 0)) ++i;
    // The three characters after the name must match too, so "localhost:8080/x" stops at i = 9,
    // finds ":80" and counts as having no scheme.
    return i > 0 && address.compare(i, 3, wxT("://")) == 0;
}

CurlAddressResult CurlAddressForm(const wxString& address, std::string& ascii)
{
    // Cleared first because the result is filled only just before Ok is returned, and by
    // appending.
    ascii.clear();
    if (address.empty()) return CurlAddressResult::Malformed;
    // A lone surrogate half is no character: it has no UTF-8 form, nor has the address.
    for (wxUniChar c : address)
        if (c.GetValue() >= 0xD800 && c.GetValue() <= 0xDFFF) return CurlAddressResult::Malformed;
    const wxString whole = HasAddressScheme(address) ? address : wxT("http://") + address;
    const wxScopedCharBuffer utf8 = whole.utf8_str();
    if (utf8.length() == 0) return CurlAddressResult::Malformed;
    const std::string text(utf8.data(), utf8.length());

    UrlHandle url(curl_url());
    // Other schemes are read too: the transfer refuses them itself, with its own message.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return CurlAddressResult::Malformed;
    std::string part;
    if (GetUrlPart(url.get(), CURLUPART_USER, part) || GetUrlPart(url.get(), CURLUPART_PASSWORD, part))
        return CurlAddressResult::UserInfo;
    // Comes after the user check, so an ASCII address is not exempt from it.
    if (IsAscii(text)) {
        ascii = text;
        return CurlAddressResult::Ok;
    }
    std::string host;
    if (!GetUrlPart(url.get(), CURLUPART_HOST, host)) return CurlAddressResult::Malformed;
    if (!IsAscii(host)) {
        std::string asciiHost;
        if (!AsciiHost(host, asciiHost) ||
            curl_url_set(url.get(), CURLUPART_HOST, asciiHost.c_str(), 0) != CURLUE_OK)
            return CurlAddressResult::BadHost;
    }
    std::string rebuilt;
    if (!GetUrlPart(url.get(), CURLUPART_URL, rebuilt)) return CurlAddressResult::Malformed;
    // The bytes C3 A9 become "%C3%A9"; a "%" already there is ASCII and is not escaped again.
    AppendPercentEncodedHigh(ascii, rebuilt);
    return CurlAddressResult::Ok;
}

}  // namespace Tolvane
