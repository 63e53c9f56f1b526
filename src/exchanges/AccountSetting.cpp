#include "exchanges/AccountSetting.h"

#include "base/Trace.h"
#include "exchanges/ExchangeSteps.h"
#include "exchanges/TagHelpers.h"
#include "exchanges/TransitionHandOver.h"
#include "exchanges/TransitionPagesUtf8.h"
#include "platform/Seams.h"
#include "transport/CurlHolder.h"
#include "transport/JsonReply.h"
#include "transport/Messages.h"
#include "transport/Regex.h"
#include "transport/ServiceRequest.h"

#include <wx/defs.h>

#include <sstream>
#include <string>
#include <vector>

namespace Tolvane {

namespace {

/// The first request, a plain GET that follows redirects. False when the
/// transfer failed or the status was refused; the reason has been shown. A 404
/// or 500 page would only fail the recognition without a word, so the status
/// is checked here as every other request of the client checks it. A session
/// without a handle yields an empty page.
bool FetchSignOnPage(const wxString& address, std::string& body)
{
    CurlHolder session;
    if (session.curl == nullptr) {
        TV_TRACE("no HTTP session; the page counts as empty");
        return true;
    }
    std::ostringstream buffer;
    SetCurlUrl(session.curl, address);
    curl_easy_setopt(session.curl, CURLOPT_WRITEFUNCTION, callbackWrite2);
    curl_easy_setopt(session.curl, CURLOPT_WRITEDATA, static_cast<std::ostream*>(&buffer));
    curl_easy_setopt(session.curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(session.curl, CURLOPT_XFERINFOFUNCTION, callbackProgress);
    curl_easy_setopt(session.curl, CURLOPT_FOLLOWLOCATION, 1L);
    SetProxySettings(session.curl, address);
    const CURLcode res = MyCurlEasyPerformForRetry(session.curl);
    TV_TRACE("res = %d", static_cast<int>(res));
    if (!CheckCollectedTransferAndShowMessage(res, kPageTooLargeMessage)) return false;
    long responseCode = 0;
    curl_easy_getinfo(session.curl, CURLINFO_RESPONSE_CODE, &responseCode);
    TV_TRACE("responseCode = %ld", responseCode);
    if (!CheckHttpCodeAndShowMessage(responseCode)) return false;
    body = buffer.str();
    return true;
}

/// Scheme and host of the first address followed by the hand-over link as it
/// stands; false when the address has no scheme-and-host part, or (with the
/// message set) when the link is no path that may be joined to a host.
bool BuildSignOnUrl(const wxString& address, const wxString& link, wxString& signOnUrl, wxString& message)
{
    size_t sep = 0;
    if (!GetUrlServerEndPosition(address, sep) || sep == 0) return false;
    return JoinServiceAddress(address, link, signOnUrl, message);
}

bool RunPrepareAccountSetting(const wxString& address, picojson::value& json, wxString& message)
{
    std::string body;
    if (!FetchSignOnPage(address, body)) return false;
    if (!IsValidUtf8(body)) {
        TV_TRACE("the page is not UTF-8; it counts as empty");
        body.clear();
    }
    if (!IsAccountSignOnPage(body)) {
        TV_TRACE("not the sign-on hand-over page");
        return false;
    }
    wxString link;
    if (!FindManagerLink(Utf8BytesToText(body), link)) {
        TV_TRACE("the hand-over page has no usable link");
        return false;
    }
    wxString signOnUrl;
    if (!BuildSignOnUrl(address, link, signOnUrl, message)) {
        TV_TRACE("the address has no scheme and host to join the link to");
        return false;
    }
    TV_TRACE("signOnUrl = %s", signOnUrl);

    const wxString reply = ReqSve(signOnUrl, wxEmptyString, false);
    if (reply.empty()) {
        TV_TRACE("empty reply");
        return false;
    }
    if (!ParseJson(reply, json, message)) {
        TV_TRACE("message = %s", message);
        return false;
    }
    if (!json.is<picojson::object>()) {
        TV_TRACE("the reply is not a JSON object");
        return false;
    }
    return true;
}

}  // namespace

bool IsAccountSignOnPage(std::string_view utf8Page)
{
    if (utf8Page.find("<title>Tolvane</title>") == std::string_view::npos) return false;
    static const PosixRegexSet patterns(
        {R"(<meta.+URL=.+svh\?toid=signon\")", R"(<a.+href=.+svh\?toid=signon\")"}, PosixRegex::IgnoreCase);
    const std::vector<bool> m = patterns.MatchEach(utf8Page);
    return m[0] && m[1];
}

bool PrepareAccountSetting(const wxString& address, picojson::value& json, wxString& /*messageId*/,
                           wxString& message)
{
    TV_TRACE("address = %s", address);
    FailureNotice notice(message);
    bool result = false;
    try {
        result = RunPrepareAccountSetting(address, json, message) && notice.Succeed();
    } catch (...) {
        // Called from an event handler: nothing may leave it.
        TV_TRACE("catch(...)");
        Seams::MessageBox(wxT("catch(...)"), wxT("Message"), wxOK | wxCENTRE, nullptr);
        result = false;
    }
    TV_TRACE("result = %d", result);
    return result;
}

}  // namespace Tolvane
