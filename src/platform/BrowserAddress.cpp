#include "platform/BrowserAddress.h"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace Tolvane {

namespace {

bool IsBlankOrControl(wxUniChar::value_type c)
{
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

struct UrlHandleFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

struct CurlTextFree {
    void operator()(char* text) const { curl_free(text); }
};

// The part as the parser holds it; false when the address has none.
bool GetPart(CURLU* handle, CURLUPart part, std::string& value)
{
    char* raw = nullptr;
    if (curl_url_get(handle, part, &raw, 0) != CURLUE_OK || raw == nullptr) return false;
    std::unique_ptr<char, CurlTextFree> owned(raw);
    value = raw;
    return true;
}

}  // namespace

bool HoldsBlankOrControl(const wxString& text)
{
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        if (IsBlankOrControl(wxUniChar(*it).GetValue())) return true;
    return false;
}

bool IsBrowserAddress(const wxString& address)
{
    if (address.empty() || address[0] == wxT('-') || HoldsBlankOrControl(address)) return false;
    const wxScopedCharBuffer utf8 = address.utf8_str();
    if (utf8.length() == 0) return false;  // a character without a UTF-8 form
    std::unique_ptr<CURLU, UrlHandleFree> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, utf8.data(), 0) != CURLUE_OK) return false;
    std::string scheme, host, ignored;
    if (!GetPart(url.get(), CURLUPART_SCHEME, scheme) || !GetPart(url.get(), CURLUPART_HOST, host)) return false;
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (scheme != "http" && scheme != "https") return false;
    if (host.empty()) return false;
    // "https://sso.example@evil.example/" names evil.example; no address of
    // the service carries user information, it only makes one host look like another.
    if (GetPart(url.get(), CURLUPART_USER, ignored) || GetPart(url.get(), CURLUPART_PASSWORD, ignored)) return false;
    return true;
}

}  // namespace Tolvane
