// libcurl's URL parser held safely: the parser the transfers use, which every
// address check before a transfer reads addresses with.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace Tolvane {

struct UrlHandleFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
/// A parser handle, cleaned up with its owner.
using UrlHandle = std::unique_ptr<CURLU, UrlHandleFree>;

/// The part as the parser holds it (as stored, not decoded); false when the
/// address has none.
inline bool GetUrlPart(CURLU* handle, CURLUPart part, std::string& value)
{
    char* raw = nullptr;
    if (curl_url_get(handle, part, &raw, 0) != CURLUE_OK || raw == nullptr) return false;
    value = raw;
    curl_free(raw);
    return true;
}

}  // namespace Tolvane
