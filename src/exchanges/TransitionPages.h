// Recognisers for the pages with which the authentication service protects a
// target site, and the classification of a fetched page in the order the
// transition tests them.
#pragma once

#include <wx/string.h>

#include <string>

namespace Tolvane {

/// The service's gateway page: title, auto-submit script, the tagged form and its end marker.
bool IsTolvaneGatewaySite(const wxString& page);
/// The service's manager site: its title and a meta refresh plus a link to a
/// welcome or login address of the service.
bool IsTolvaneManagerSite(const wxString& page);
/// A logon procedure page of the service ("TlvnWLogonProc" and "locale.locale").
bool IsLogonProcPage(const wxString& page);
/// A logon procedure page whose JSON names the type "account" (any case and spacing).
bool IsAccountLogonPage(const wxString& page);
/// A SAML relay page: both "RelayState" and "SAMLRequest" in double quotes.
bool IsSamlRelayPage(const wxString& page);

/// What a fetched page is, in the order of the transition's tests (first match wins).
enum TargetPageClass : int {
    TargetPageTerminalRegistration = 1,  ///< "TlvnMConfProc" with "locale.locale"
    TargetPageReissuePassword = 2,       ///< "TlvnWReissuePwdProc"
    TargetPageGateway = 3,
    TargetPageManagerSite = 4,
    TargetPageSamlRelay = 5,
    TargetPageAccountLogon = 6,
    TargetPageLogon = 7,
    TargetPageOrdinary = 8,  ///< none of the service's pages: opened in the browser
};

/// Classifies a response body given as UTF-8 bytes. A body that is not valid
/// UTF-8 is treated as an empty page (and so is ordinary). Needs no network and
/// no conversion to wide text; the service's markers are all ASCII.
TargetPageClass ClassifyTargetPage(const std::string& utf8Body);
/// The same for a page text already held as wide text.
TargetPageClass ClassifyTargetPage(const wxString& page);

}  // namespace Tolvane
