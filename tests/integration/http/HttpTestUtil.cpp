/*
 * Performs one GET with the client's own callbacks, proxy choice and retry, and gathers the result
 * code, status, redirect count, headers and body into one record for the tests to check.
 */
#include "HttpTestUtil.h"

#include <sstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Tolvane {
namespace Testing {

FetchResult Fetch(const wxString& url)
{
    FetchResult r;
    CurlHolder holder;
    // Thrown, not returned, so that a missing handle cannot pass for a failed transfer.
    if (holder.curl == nullptr) throw std::runtime_error("no curl handle");
    std::ostringstream body;
    SetCurlUrl(holder.curl, url);
    curl_easy_setopt(holder.curl, CURLOPT_WRITEFUNCTION, callbackWrite2);
    curl_easy_setopt(holder.curl, CURLOPT_WRITEDATA, static_cast<std::ostream*>(&body));
    curl_easy_setopt(holder.curl, CURLOPT_FOLLOWLOCATION, 1L);
    // libcurl calls the progress callback only when NOPROGRESS is 0.
    curl_easy_setopt(holder.curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(holder.curl, CURLOPT_XFERINFOFUNCTION, callbackProgress);
    curl_easy_setopt(holder.curl, CURLOPT_HEADERFUNCTION, callbackWriteWithStoreLastLocation);
    curl_easy_setopt(holder.curl, CURLOPT_HEADERDATA, &r.headers);
    r.proxyResult = SetProxySettings(holder.curl, url);
    r.res = MyCurlEasyPerformForRetry(holder.curl);
    // Both values belong to the finished transfer, so they are read after it and before the holder
    // goes out of scope.
    curl_easy_getinfo(holder.curl, CURLINFO_RESPONSE_CODE, &r.httpCode);
    curl_easy_getinfo(holder.curl, CURLINFO_REDIRECT_COUNT, &r.redirects);
    r.rawBody = body.str();
    return r;
}

}  // namespace Testing
}  // namespace Tolvane
