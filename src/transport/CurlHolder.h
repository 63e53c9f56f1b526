// One HTTP session: a libcurl easy handle carrying the options every request of
// the client shares, the proxy choice from the settings record, the perform call
// with its handshake retry, and the callbacks that collect bodies and headers.
//
// A request is made as: create a CurlHolder, test `curl`, set the URL (see
// SetCurlUrl), the body for a post (kept alive until the transfer
// ends), the write callback and its target, CURLOPT_FOLLOWLOCATION 1,
// CURLOPT_NOPROGRESS 0 with callbackProgress, then SetProxySettings,
// MyCurlEasyPerformForRetry, and check the result (transport/Messages.h).
#pragma once

#include <curl/curl.h>
#include <wx/string.h>

#include <cstddef>
#include <string>

namespace Tolvane {

/// The client's user agent, sent with every request.
constexpr const char* kUserAgent = "TolvaneStandaloneClient 1.4.2";
/// The one extra request header every request carries.
constexpr const char* kAcceptLanguageHeader = "Accept-Language: ja";
/// Limit for a whole transfer (connection, redirects and body), in seconds.
constexpr long kTransferTimeoutSeconds = 10;
/// Most bytes of one response body the client keeps. A service page is a few
/// kilobytes; a sender that goes on past this is cut off with a write error
/// instead of filling the memory.
constexpr size_t kMaxResponseBodyBytes = 64u * 1024u * 1024u;
/// Most bytes of the reply to a form post: an exchange answers with a small
/// JSON object, and a reply the size of a page only carries a text meant to
/// keep the window busy.
constexpr size_t kMaxReplyBytes = 1024u * 1024u;
/// Most bytes of a downloaded installer (a package is some megabytes).
constexpr size_t kMaxDownloadBytes = 1024u * 1024u * 1024u;
/// The only protocols a transfer or a redirect may use: addresses come from
/// pages and redirects, which must not reach files or other services.
constexpr const char* kAllowedProtocols = "http,https";
/// Redirects one transfer follows at most, as browsers do; one more ends it
/// with CURLE_TOO_MANY_REDIRECTS.
constexpr long kMaxRedirects = 20;
/// Attempts of MyCurlEasyPerformForRetry and the pause after each failed handshake.
constexpr int kHandshakeAttempts = 5;
constexpr long kHandshakeRetryPauseMs = 3000;

/// One libcurl easy handle with the shared options; lives for one request.
/// Not copyable. The library's global state is initialised once per session
/// and released with it.
class CurlHolder {
public:
    /// Initialises the library, creates the handle (null on failure) and sets the
    /// user agent, "Accept-Language: ja", the 10-second limit, http and https as
    /// the only protocols (redirects included), at most kMaxRedirects
    /// redirects, no user name in any address, and the CA files named by
    /// SSL_CERT_FILE / SSL_CERT_DIR when set. Verification stays on.
    CurlHolder();
    /// Frees the header list and the handle, releases the library's global state.
    ~CurlHolder();
    CurlHolder(const CurlHolder&) = delete;
    CurlHolder& operator=(const CurlHolder&) = delete;

    /// The session's handle; may be null, so every user tests it before use.
    CURL* curl = nullptr;
    /// The extra request headers, owned by the session.
    struct curl_slist* headers = nullptr;
};

/// Value of the last "Location" response header (any case) seen by
/// callbackWriteWithStoreLastLocation. The transition empties it before its
/// first request, so it never carries an address over from another transfer.
extern wxString lastLocation;

/// Sets the handle's proxy from the settings record held in memory. False only
/// when proxies are on and the address holds no "//" (then nothing is set).
/// With the record's proxies off, the desktop's proxy for the address applies
/// (Platform::ChooseDesktopProxy), else the environment's.
bool SetProxySettings(CURL* curl, const wxString& url);

/// Performs the transfer; a failed TLS handshake (35) is retried up to five
/// attempts in all, with a 3-second pause (through Seams::Pause) after each
/// failed one. Returns the result of the last attempt.
CURLcode MyCurlEasyPerformForRetry(CURL* curl);

/// Sets CURLOPT_URL to the address in the form CurlAddressForm gives
/// (transport/CurlAddress.h; libcurl copies it). An address that has no such
/// form sets nothing and gives CURLE_URL_MALFORMAT: the transfer then fails
/// with that code without sending anything.
CURLcode SetCurlUrl(CURL* curl, const wxString& url);

/// Write callback; `userdata` is a wxString*. The chunk is converted from the
/// ANSI code page and appended. Takes every byte until the text would pass
/// kMaxResponseBodyBytes characters; then it takes nothing, which ends the
/// transfer with CURLE_WRITE_ERROR.
size_t callbackWrite(char* data, size_t size, size_t count, void* userdata);
/// Write callback; `userdata` is a std::ostream* (an in-memory stream). The
/// chunk is written unchanged; a refusing stream is not noticed. Past
/// kMaxResponseBodyBytes in the stream it takes nothing (CURLE_WRITE_ERROR).
size_t callbackWrite2(char* data, size_t size, size_t count, void* userdata);
/// As callbackWrite and callbackWrite2 with kMaxReplyBytes; for form posts.
size_t callbackWriteReply(char* data, size_t size, size_t count, void* userdata);
size_t callbackWriteReply2(char* data, size_t size, size_t count, void* userdata);
/// As callbackWrite2 with kMaxDownloadBytes; used with a file stream for downloads.
size_t callbackWrite3(char* data, size_t size, size_t count, void* userdata);
/// Header callback; `userdata` is a wxString* that receives every header line.
/// A "Location:" line, the name in any case, sets lastLocation to its value
/// with the white space around it removed.
size_t callbackWriteWithStoreLastLocation(char* data, size_t size, size_t count, void* userdata);
/// Transfer-information callback (CURLOPT_XFERINFOFUNCTION); traces the counts
/// and returns 0, so it never aborts a transfer.
int callbackProgress(void* userdata, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                     curl_off_t ulnow);

}  // namespace Tolvane
