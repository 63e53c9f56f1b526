// The transition to a target site: fetch the address the user asked for, find
// out whether the authentication service protects it, perform the hand-over a
// browser would perform, and tell the caller which dialog to open, or open the
// address in the browser.
#pragma once

#include "exchanges/TagHelpers.h"
#include "exchanges/TransitionPages.h"

#include <picojson.h>
#include <wx/string.h>

class wxWindow;

namespace Tolvane {

/// Result of TransitionByTargetSite.
enum TransitionResult : int {
    TransitionNothingDone = 0,  ///< gateway page without form/action, manager page without link, or an exception (box shown)
    TransitionFailed = 1,       ///< transfer/HTTP error (shown), unusable JSON, incomplete SAML page, hand-over not answered by the logon page
    TransitionOpenDialog = 2,   ///< open the service dialog named by the page kind; json is filled
    TransitionOpenedInBrowser = 3,  ///< the address was handed to the browser
    TransitionOpenAccountSetting = 4,  ///< open the account setting dialog; json is filled
};

/// Which dialog a result of TransitionOpenDialog asks for (the pageKind out-value).
enum PageKind : int {
    PageKindNone = 0,
    PageKindLogin = 1,                  ///< login dialog
    PageKindTerminalRegistration = 2,   ///< terminal registration dialog
    PageKindReissuePassword2 = 3,       ///< second page of the password reissue
};

/// The message of a failed transition that nothing else explained (a page the
/// client cannot read, a hand-over the service did not answer with its page).
extern const wchar_t* const kTransitionFailedMessage;

/// Fetches `url` and acts on what came back (see TransitionResult). An
/// address CheckTypedAddress refuses is not fetched: result 1 with the refusal
/// in `message`. An address typed without a scheme is dealt with as
/// "http://" followed by it (TypedAddressWithScheme): fetched, handed over,
/// given as `redirectedUrl` and opened in the browser so.
/// parent: owner of message boxes further down. json: the service page's JSON
/// value. messageId/message: filled when the page carries a message or fails the
/// version gate, or kTransitionFailedMessage for a result 1 nobody was told of;
/// the caller shows `message` for results 0 and 1 when it is not empty. pageKind: a PageKind, set to 0 on entry. redirectedUrl: the address
/// finally dealt with (the requested one, the redirect target, or the hand-over's
/// absolute target). Transfer and HTTP failures are shown here.
TransitionResult TransitionByTargetSite(wxWindow* parent, const wxString& url, picojson::value& json,
                                        wxString& messageId, wxString& message, int& pageKind,
                                        wxString& redirectedUrl);

/// Opens `url` in the configured browser (settings as held in memory), started
/// as an argument vector [path, url], and returns true when it was started.
/// Without a usable configured browser the system default browser opens it and
/// the result is false. An address that is no absolute http or https address
/// with a host (IsBrowserAddress) starts nothing: it is shown to the user as
/// one no browser could open, and the result is false.
bool OpenBrowserForNextTransition(const wxString& url);

/// Whether the last OpenBrowserForNextTransition could start no browser at all
/// (the address was shown to the user to open by hand).
bool LastBrowserStartFailed();

}  // namespace Tolvane
