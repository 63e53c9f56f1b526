#include "exchanges/DownloadFetch.h"

#include "base/Trace.h"
#include "transport/CurlHolder.h"
#include "transport/Messages.h"

namespace Tolvane {

namespace {

bool IsHttps(const wxString& url) { return url.Lower().StartsWith(wxT("https://")); }

struct BoundedBody {
    std::string* body;
    size_t limit;
};

size_t WriteBounded(char* data, size_t size, size_t count, void* userdata)
{
    auto* target = static_cast<BoundedBody*>(userdata);
    const size_t length = size * count;
    if (length > target->limit - target->body->size()) return 0;
    target->body->append(data, length);
    return length;
}

}  // namespace

void KeepDownloadOnTls(CURL* curl, const wxString& url)
{
    // A network attacker in front of a plain-http site could otherwise turn a
    // download that began encrypted into one it can change.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, IsHttps(url) ? "https" : kAllowedProtocols);
}

void SetSiteTransferOptions(CURL* curl, const wxString& url)
{
    SetCurlUrl(curl, url);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    KeepDownloadOnTls(curl, url);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, callbackProgress);
    SetProxySettings(curl, url);
}

bool ShowDownloadFailure(const wxString& url, CURLcode res)
{
    // http and https are both enabled: on an https transfer this code only
    // comes from a redirect that KeepDownloadOnTls refused.
    if (res == CURLE_UNSUPPORTED_PROTOCOL && IsHttps(url)) {
        TV_TRACE("  redirect away from https refused");
        ShowTolvaneMessage(wxString::FromUTF8(
            "ダウンロードサイトが暗号化されていない接続 (http) への転送を指示したため、ダウンロードを中断しました。"));
        return false;
    }
    // What comes from the site is held in memory up to a limit, and a package
    // that cannot be written is told before this (its file's own reason).
    return CheckCollectedTransferAndShowMessage(
        res, "ダウンロードサイトからの応答が大きすぎるため、ダウンロードを中断しました。");
}

CURLcode FetchSiteFile(const wxString& url, bool post, size_t limit, std::string& body, long& httpCode,
                       bool& haveHandle)
{
    CurlHolder holder;
    haveHandle = holder.curl != nullptr;
    if (!haveHandle) return CURLE_FAILED_INIT;
    body.clear();
    BoundedBody target{&body, limit};
    SetSiteTransferOptions(holder.curl, url);
    if (post) {
        curl_easy_setopt(holder.curl, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(holder.curl, CURLOPT_POSTFIELDSIZE, 0L);
    }
    curl_easy_setopt(holder.curl, CURLOPT_WRITEFUNCTION, WriteBounded);
    curl_easy_setopt(holder.curl, CURLOPT_WRITEDATA, static_cast<void*>(&target));
    const CURLcode res = MyCurlEasyPerformForRetry(holder.curl);
    curl_easy_getinfo(holder.curl, CURLINFO_RESPONSE_CODE, &httpCode);
    TV_TRACE("post = %d, res = %d, httpCode = %ld, bytes = %d", post ? 1 : 0, static_cast<int>(res), httpCode,
             static_cast<int>(body.size()));
    return res;
}

}  // namespace Tolvane
