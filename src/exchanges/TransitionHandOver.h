// The pieces of the hand-over that the transition performs in a browser's
// place: where a form or link leads, the bodies it posts, the SAML relay form,
// and the address a redirected first request finally reached.
#pragma once

#include <wx/string.h>

#include <string_view>

namespace Tolvane {

/// The address a hand-over goes to. An absolute target (scheme, host and a
/// path) is taken as it is and also becomes redirectedUrl; a relative one is
/// appended to the scheme and host of `url` (to `url` itself when it has no path).
wxString BuildHandOverUrl(const wxString& url, const wxString& target, wxString& redirectedUrl);

/// The gateway post "toid=gateway&ref=<referrer>": the referrer is `url`, with a
/// slash added when it has no path. The characters that would end or alter the
/// form value ("%", "&", "+", "=") are percent-encoded so the service reads the
/// address back whole; everything else goes as it is.
wxString BuildGatewayPostBody(const wxString& url);

/// The action of the gateway's tagged form; false without the form or its action.
bool FindGatewayAction(const wxString& page, wxString& action);
/// The href of the first anchor tag of a manager-site page; false without one.
bool FindManagerLink(const wxString& page, wxString& link);

/// What a SAML relay page's form carries.
struct SamlRelayForm {
    wxString action;
    wxString relayState;
    wxString samlRequest;
};
/// Reads the form, its two hidden inputs and their values from the page (UTF-8).
/// False when any of them does not match.
bool ParseSamlRelayForm(std::string_view utf8Page, SamlRelayForm& form);
/// "RelayState=%s&SAMLRequest=%s" with both values percent-encoded.
wxString BuildSamlPostBody(const SamlRelayForm& form);

/// redirectedUrl after the first request: `url` when no redirect was followed,
/// else the address of the last redirect this transfer followed. The chain is
/// rebuilt from `headerText` (every response header line of this transfer
/// alone; the header name in any case, relative values resolved against the
/// address of their own hop); when it cannot be read whole, the transfer's
/// final address `effectiveUrl` is used.
wxString ResolveRedirectedUrl(const wxString& url, long redirectCount, const wxString& headerText,
                              const wxString& effectiveUrl);

}  // namespace Tolvane
