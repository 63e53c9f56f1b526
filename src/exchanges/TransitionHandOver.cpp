/*
 * Works out where the hand-over request goes and what it carries, using the page and headers of
 * the first request. The transition first settles the address that request ended at, then takes a
 * target from the page: a form action, a link or a SAML form. From these it builds an absolute
 * address or a post body, or both. Attribute values are decoded from their HTML form before use,
 * and body values are escaped only afterwards. No request is sent from here, and apart from
 * patterns compiled once, no state is kept between calls.
 */
#include "exchanges/TransitionHandOver.h"

#include "base/Trace.h"
#include "exchanges/TagHelpers.h"
#include "platform/Platform.h"
#include "transport/Regex.h"
#include "transport/ServiceRequest.h"

#include <curl/curl.h>
#include <wx/tokenzr.h>

#include <memory>
#include <vector>

namespace Tolvane {

namespace {

bool AttributeOfTag(const wxString& tag, const wxString& name, wxString& value)
{
    size_t start = 0, length = 0;
    if (!FindAttributeValuePosition(tag, name, start, length)) return false;
    // A browser uses the attribute's value, not its source text.
    value = DecodeHtmlCharacterReferences(tag.Mid(start, length));
    return true;
}

/// `reference` resolved against `base` as a browser (and libcurl's redirect
/// handling) resolves it; empty when either does not parse.
wxString ResolveReference(const wxString& base, const wxString& reference)
{
    // The deleter releases the handle on every return path below.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle) return wxString();
    if (curl_url_set(handle.get(), CURLUPART_URL, Platform::ToAnsi(base).c_str(), 0) != CURLUE_OK)
        return wxString();
    // With an address already set, a new one is read relative to it.
    if (curl_url_set(handle.get(), CURLUPART_URL, Platform::ToAnsi(reference).c_str(), 0) != CURLUE_OK)
        return wxString();
    // libcurl allocates this text, so it is copied into a wxString and then released with
    // curl_free.
    char* out = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &out, 0) != CURLUE_OK) return wxString();
    const wxString resolved = Platform::FromAnsi(out);
    curl_free(out);
    return resolved;
}

}  // namespace

wxString BuildHandOverUrl(const wxString& url, const wxString& target, wxString& redirectedUrl)
{
    size_t sep = 0;
    wxString newUrl;
    if (GetUrlServerEndPosition(target, sep) && sep > 0) {
        newUrl = target;
        redirectedUrl = target;
    } else if (GetUrlServerEndPosition(url, sep) && sep > 0) {
        // Scheme and host without their closing slash; the target brings its own.
        newUrl = url.Left(sep - 1) + target;
    } else {
        newUrl = url + target;
    }
    TV_TRACE("newUrl = %s", newUrl);
    return newUrl;
}

wxString BuildGatewayPostBody(const wxString& url)
{
    size_t sep = 0;
    const wxString referrer = GetUrlServerEndPosition(url, sep) ? url : url + wxT("/");
    wxString value;
    value.reserve(referrer.length());
    for (const wxChar c : referrer) {
        switch (c) {
            case wxT('%'): value += wxT("%25"); break;
            case wxT('&'): value += wxT("%26"); break;
            case wxT('+'): value += wxT("%2b"); break;
            case wxT('='): value += wxT("%3d"); break;
            default: value += c; break;
        }
    }
    const wxString postopt = wxT("toid=gateway&ref=") + value;
    TV_TRACE("postopt = %s", postopt);
    return postopt;
}

bool FindGatewayAction(const wxString& page, wxString& action)
{
    size_t start = 0, length = 0;
    // The order matters: start and length delimit a tag only once the first call has succeeded.
    const bool found = FindTagPositionById(page, wxT("tolvane"), 0, start, length) &&
                       AttributeOfTag(page.Mid(start, length), wxT("action"), action);
    TV_TRACE("found = %d, action = %s", found, action);
    return found;
}

bool FindManagerLink(const wxString& page, wxString& link)
{
    size_t start = 0, length = 0;
    // Only the first "<a " tag is looked at; if it has no href, the search fails even when later
    // links have one.
    const bool found = FindTagPositionByName(page, wxT("a"), 0, start, length) &&
                       AttributeOfTag(page.Mid(start, length), wxT("href"), link);
    TV_TRACE("found = %d, link = %s", found, link);
    return found;
}

// Narrows down in steps: the form, the two input tags inside it, then the value inside each tag.
// form is written only after every step has matched, so a false leaves it unchanged.
bool ParseSamlRelayForm(std::string_view utf8Page, SamlRelayForm& form)
{
    static const PosixRegex formPattern(
        R"(\< *form.*action\=\"([^> ]+)\"[^>]*\>(.+)\</ *[Ff][Oo][Rr][Mm] *\>)", PosixRegex::IgnoreCase);
    static const PosixRegex relayInput(
        R"(\<[Ii][Nn][Pp][Uu][Tt] *[^>]+[Nn][Aa][Mm][Ee] *\= *\"RelayState\"[^>]*\>)");
    static const PosixRegex requestInput(
        R"(\<[Ii][Nn][Pp][Uu][Tt] *[^>]+[Nn][Aa][Mm][Ee] *\= *\"SAMLRequest\"[^>]*\>)");
    // Needs at least one character between the quotes, so an empty value fails the whole parse.
    static const PosixRegex valuePattern(R"([Vv][Aa][Ll][Uu][Ee] *\= *\"([^> ]+)\")");

    // These are views into utf8Page, not copies; they hold only as long as the caller's page does.
    std::vector<std::string_view> formParts, relayTag, requestTag, relayValue, requestValue;
    if (!formPattern.Search(utf8Page, formParts)) {
        TV_TRACE("no SAML form");
        return false;
    }
    const std::string_view innerForm = formParts[2];
    if (!relayInput.Search(innerForm, relayTag) || !requestInput.Search(innerForm, requestTag)) {
        TV_TRACE("SAML input tags missing");
        return false;
    }
    // Searching the matched tag alone keeps a value from being taken from a neighbouring input.
    if (!valuePattern.Search(relayTag[0], relayValue) || !valuePattern.Search(requestTag[0], requestValue)) {
        TV_TRACE("SAML values missing");
        return false;
    }
    // The length is passed because a view into the page has no terminator of its own.
    auto text = [](std::string_view v) {
        return DecodeHtmlCharacterReferences(wxString::FromUTF8(v.data(), v.size()));
    };
    form.action = text(formParts[1]);
    form.relayState = text(relayValue[1]);
    form.samlRequest = text(requestValue[1]);
    TV_TRACE("action = %s", form.action);
    return true;
}

wxString BuildSamlPostBody(const SamlRelayForm& form)
{
    // Base64 can contain "+", "/" and "="; an unescaped "+" in a form body would be read as a
    // space.
    const wxString postParam = wxString::Format(wxT("RelayState=%s&SAMLRequest=%s"),
                                                UrlEncode(form.relayState), UrlEncode(form.samlRequest));
    TV_TRACE("postParam = %s", postParam);
    return postParam;
}

wxString ResolveRedirectedUrl(const wxString& url, long redirectCount, const wxString& headerText,
                              const wxString& effectiveUrl)
{
    // Without a redirect the requested address stands, and the headers are not read.
    if (redirectCount < 1) return url;

    // Rebuild this transfer's own chain: each redirect answer's target is the
    // address of the next request, whichever way the header name is written.
    // Only answers that libcurl followed count, so a "Location" on the final
    // page (or anything left from another transfer) never leads anywhere.
    wxString requestAddress = url;
    wxString target;
    long followed = 0;
    bool redirectAnswer = false;
    wxStringTokenizer lines(headerText, wxT("\n"), wxTOKEN_STRTOK);
    while (lines.HasMoreTokens() && followed < redirectCount) {
        wxString line = lines.GetNextToken();
        // Header lines end in CR LF and the split is at LF, so the CR has to go before it ends up
        // in an address.
        line.Trim(true);
        // A status line opens a new answer and decides whether its Location counts. "HTTP/1.1 302
        // Found" yields "302" and sets the flag; a 200 clears it.
        if (line.StartsWith(wxT("HTTP/"))) {
            const wxString status = line.AfterFirst(wxT(' ')).Left(3);
            redirectAnswer = status.length() == 3 && status[0] == wxT('3');
            continue;
        }
        if (!redirectAnswer || !line.Lower().StartsWith(wxT("location:"))) continue;
        // 9 is the length of "location:"; the blanks after it are dropped.
        const wxString value = line.Mid(9).Trim(false);
        target = ResolveReference(requestAddress, value);
        // Leaves followed below redirectCount, which selects effectiveUrl at the end.
        if (target.empty()) break;
        requestAddress = target;
        // One target per answer: a second Location line in the same answer must not count as
        // another hop.
        redirectAnswer = false;
        ++followed;
    }
    // Where the chain cannot be read whole, libcurl's own final address of the
    // transfer is the truth.
    const wxString result = followed == redirectCount && !target.empty() ? target : effectiveUrl;
    TV_TRACE("redirectCount = %ld, followed = %ld, resolved = %s", redirectCount, followed, result);
    return result;
}

}  // namespace Tolvane
