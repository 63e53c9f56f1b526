#include "transport/CurlHolder.h"

#include "transport/CurlAddress.h"

#include "base/Settings.h"
#include "base/Trace.h"
#include "platform/DesktopProxy.h"
#include "platform/Platform.h"
#include "platform/Seams.h"

#include <cstdlib>
#include <ostream>

namespace Tolvane {

wxString lastLocation;

namespace {

// A CA file or folder named in the environment replaces the system store, so a
// user behind a company's own certificate authority (and the tests) can reach
// their servers without verification ever being switched off.
void ApplyCertificateAuthorityFromEnvironment(CURL* curl)
{
    const char* file = std::getenv("SSL_CERT_FILE");
    if (file != nullptr && *file != '\0') curl_easy_setopt(curl, CURLOPT_CAINFO, file);
    const char* dir = std::getenv("SSL_CERT_DIR");
    if (dir != nullptr && *dir != '\0') curl_easy_setopt(curl, CURLOPT_CAPATH, dir);
}

// Whether a body that holds `held` units already may take `more`.
bool WithinBodyLimit(size_t held, size_t more, size_t limit)
{
    if (held <= limit && more <= limit - held) return true;
    TV_TRACE("  the response body passes %d bytes; the transfer is cut off", static_cast<int>(limit));
    return false;
}

size_t WriteToStream(char* data, size_t size, size_t count, void* userdata, size_t limit)
{
    const size_t length = size * count;
    TV_TRACE("dataLength = %d", static_cast<int>(length));
    auto* stream = static_cast<std::ostream*>(userdata);
    if (stream != nullptr) {
        const std::streamoff held = stream->tellp();
        if (held >= 0 && !WithinBodyLimit(static_cast<size_t>(held), length, limit)) return 0;
        stream->write(data, static_cast<std::streamsize>(length));
    }
    return length;
}

size_t WriteToText(char* data, size_t size, size_t count, void* userdata, size_t limit)
{
    const size_t length = size * count;
    TV_TRACE("dataLength = %d", static_cast<int>(length));
    auto* text = static_cast<wxString*>(userdata);
    if (text != nullptr && length > 0) {
        // Characters stand for at least one byte each, so the count of
        // characters held is a safe lower bound of the bytes received.
        if (!WithinBodyLimit(text->length(), length, limit)) return 0;
        *text += Platform::FromAnsi(std::string(data, length));
    }
    return length;
}

// With the client's own proxy off, the desktop's proxy for the address; the
// environment's (libcurl's default) when the desktop has none to give.
void UseDesktopProxy(CURL* curl, const wxString& url)
{
    const Platform::ProxyChoice choice = Platform::ChooseDesktopProxy(std::string(url.utf8_str()));
    TV_TRACE("proxy source: %s", wxString::FromUTF8(choice.account.c_str()));
    if (choice.source != Platform::ProxySource::Desktop || curl == nullptr) return;
    // "" is a direct connection, whatever the environment says; the desktop's
    // answer already holds its exceptions, so no_proxy does not undo it.
    curl_easy_setopt(curl, CURLOPT_PROXY, choice.proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
}

}  // namespace

CurlHolder::CurlHolder()
{
    TV_TRACE("start");
    headers = nullptr;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    curl = curl_easy_init();
    if (curl == nullptr) {
        TV_TRACE("curl_easy_init failed");
        return;
    }
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    // A loop of redirects would otherwise be followed until the server gives up.
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    // No address of the client carries a user name or password; one in a
    // redirect would be sent on to whoever the redirect names.
    curl_easy_setopt(curl, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L);
    // Header lines reach callbackWriteWithStoreLastLocation as the server wrote
    // them only over HTTP/1.x; HTTP/2 would hand them over in lower case and no
    // redirect target would ever be recorded.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    ApplyCertificateAuthorityFromEnvironment(curl);
    headers = curl_slist_append(nullptr, kAcceptLanguageHeader);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
}

CurlHolder::~CurlHolder()
{
    TV_TRACE("start");
    if (headers != nullptr) curl_slist_free_all(headers);
    if (curl != nullptr) curl_easy_cleanup(curl);
    curl_global_cleanup();
}

bool SetProxySettings(CURL* curl, const wxString& url)
{
    TV_TRACE("url = %s", url);
    const TvProgSettings settings = GetTvProgSettings(0);
    if (!settings.useProxySettings) {
        TV_TRACE("proxy settings off");
        UseDesktopProxy(curl, url);
        return true;
    }
    TV_TRACE("proxy source: client setting");
    const size_t slashes = url.find(wxT("//"));
    if (slashes == wxString::npos) {
        TV_TRACE("no \"//\" in the address; no proxy");
        return false;
    }
    if (!settings.excludeAddress.empty()) {
        const wxString serverPart = url.Mid(slashes + 2);
        for (const wxString& entry : settings.excludeAddress) {
            // An empty entry (a trailing ";" is easy to type) would begin every
            // address and silently turn the proxy off for all of them.
            if (entry.empty()) continue;
            if (serverPart.StartsWith(entry)) {
                TV_TRACE("excluded by \"%s\"", entry);
                return true;
            }
        }
    }
    wxString proxy;
    if (url.StartsWith(wxT("https://")) && !settings.useSameProxyAddress)
        proxy = wxString::Format(wxT("%s:%s"), settings.httpsProxyAddress, settings.httpsProxyPort);
    else
        proxy = wxString::Format(wxT("%s:%s"), settings.httpProxyAddress, settings.httpProxyPort);
    TV_TRACE("proxy = %s", proxy);
    // UTF-8, not the ANSI code page: a character the code page lacks would
    // become "?" and cut the host short there, so another proxy would be asked.
    // libcurl converts a non-ASCII host itself or refuses the transfer.
    if (curl != nullptr) curl_easy_setopt(curl, CURLOPT_PROXY, proxy.utf8_str().data());
    return true;
}

CURLcode MyCurlEasyPerformForRetry(CURL* curl)
{
    CURLcode res = CURLE_FAILED_INIT;
    for (int attempt = 1; attempt <= kHandshakeAttempts; ++attempt) {
        res = curl_easy_perform(curl);
        TV_TRACE("attempt %d: res = %d", attempt, static_cast<int>(res));
        if (res != CURLE_SSL_CONNECT_ERROR) break;
        Seams::Pause(kHandshakeRetryPauseMs);
    }
    return res;
}

CURLcode SetCurlUrl(CURL* curl, const wxString& url)
{
    TV_TRACE("url = %s", url);
    std::string address;
    const CurlAddressResult form = CurlAddressForm(url, address);
    if (form != CurlAddressResult::Ok) {
        // No URL is set, so the transfer ends with CURLE_URL_MALFORMAT and
        // nothing is sent anywhere.
        TV_TRACE("Error: the address cannot be handed on as it stands (%d); nothing is fetched",
                 static_cast<int>(form));
        return CURLE_URL_MALFORMAT;
    }
    if (address != std::string(url.utf8_str())) TV_TRACE("  fetched as %s", wxString::FromUTF8(address.c_str()));
    return curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
}

size_t callbackWrite(char* data, size_t size, size_t count, void* userdata)
{
    return WriteToText(data, size, count, userdata, kMaxResponseBodyBytes);
}

size_t callbackWriteReply(char* data, size_t size, size_t count, void* userdata)
{
    return WriteToText(data, size, count, userdata, kMaxReplyBytes);
}

size_t callbackWriteReply2(char* data, size_t size, size_t count, void* userdata)
{
    return WriteToStream(data, size, count, userdata, kMaxReplyBytes);
}

size_t callbackWrite2(char* data, size_t size, size_t count, void* userdata)
{
    return WriteToStream(data, size, count, userdata, kMaxResponseBodyBytes);
}

size_t callbackWrite3(char* data, size_t size, size_t count, void* userdata)
{
    return WriteToStream(data, size, count, userdata, kMaxDownloadBytes);
}

size_t callbackWriteWithStoreLastLocation(char* data, size_t size, size_t count, void* userdata)
{
    const size_t length = size * count;
    TV_TRACE("dataLength = %d", static_cast<int>(length));
    const wxString line = Platform::FromAnsi(std::string(data, length));
    // HTTP header names have no case; front ends commonly send "location:".
    static const wxString kLocation = wxT("location:");
    if (line.length() >= kLocation.length() && line.Left(kLocation.length()).Lower() == kLocation) {
        wxString value = line.Mid(kLocation.length());
        value.Trim(true).Trim(false);
        lastLocation = value;
        TV_TRACE("lastLocation = %s", lastLocation);
    }
    auto* text = static_cast<wxString*>(userdata);
    if (text != nullptr) *text += line;
    return length;
}

int callbackProgress(void*, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    TV_TRACE("  ... DL: %lld / %lld   UL: %lld / %lld", static_cast<long long>(dlnow),
             static_cast<long long>(dltotal), static_cast<long long>(ulnow),
             static_cast<long long>(ultotal));
    return 0;
}

}  // namespace Tolvane
