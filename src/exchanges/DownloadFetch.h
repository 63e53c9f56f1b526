// Transfers from the download site that the package download shares with the
// version check: a transfer that starts on https stays there, and the small
// files beside a package come in whole or not at all.
#pragma once

#include <curl/curl.h>
#include <wx/string.h>

#include <string>

namespace Tolvane {

/// Redirects of a transfer from `url`: from an https address only to https,
/// from an http address to http or https. A refused redirect ends the transfer
/// with CURLE_UNSUPPORTED_PROTOCOL.
void KeepDownloadOnTls(CURL* curl, const wxString& url);

/// The options every transfer from the download site shares: the address,
/// redirects followed (KeepDownloadOnTls), the traced progress
/// (callbackProgress) and the proxy of the settings.
void SetSiteTransferOptions(CURL* curl, const wxString& url);

/// Shows why a transfer from `url` failed: a redirect away from https gets its
/// own explanation, anything else the usual one. Always false.
bool ShowDownloadFailure(const wxString& url, CURLcode res);

/// Fetches a file of at most `limit` bytes from the download site as bytes
/// (a longer one fails with CURLE_WRITE_ERROR), got or, with `post`, posted
/// with an empty form. `haveHandle` false when no session could be made.
CURLcode FetchSiteFile(const wxString& url, bool post, size_t limit, std::string& body, long& httpCode,
                       bool& haveHandle);

}  // namespace Tolvane
