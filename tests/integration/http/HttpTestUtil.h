// One request made the way the client's exchanges make theirs.
#pragma once

#include "support/HttpFixtures.h"
#include "transport/CurlHolder.h"

#include <wx/string.h>

#include <string>

namespace Tolvane {
namespace Testing {

struct FetchResult {
    CURLcode res = CURLE_FAILED_INIT;
    long httpCode = 0;
    long redirects = 0;
    std::string rawBody;  // collected by callbackWrite2
    wxString headers;     // collected by callbackWriteWithStoreLastLocation
    bool proxyResult = false;
};

/// GET through a fresh CurlHolder: callbackWrite2 into memory, redirects
/// followed, progress on, the header callback, SetProxySettings, perform with retry.
FetchResult Fetch(const wxString& url);

}  // namespace Testing
}  // namespace Tolvane
