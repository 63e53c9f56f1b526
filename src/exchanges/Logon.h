// The logon exchange: user ID, password digest and the PC's identifier digests
// go to the service in up to four posts; on success the browser is opened at
// the service's hand-back address.
#pragma once

#include "exchanges/ExchangeSteps.h"

#include <wx/string.h>

namespace Tolvane {

/// Most "P" answers (the service asking for another key version) in one logon:
/// the answer that reaches this number ends the logon with
/// kLogonKeyVersionLoopMessage instead of another step-A post.
constexpr int kLogonMaxKeyVersionAnswers = kMaxKeyVersionAnswers;

/// Shown when the service keeps asking for another key version.
extern const wchar_t* const kLogonKeyVersionLoopMessage;
/// Shown when the service's step-B key material cannot be deciphered.
extern const wchar_t* const kLogonKeyMaterialMessage;
/// Shown when the service's public key (or encryption under it) cannot be used.
extern const wchar_t* const kLogonPublicKeyMessage;

/// Logs the user on. `url` is the address at which the logon page was reached,
/// `urlSve` / `urlSvh` the page's endpoint and hand-back paths, `reqkey` and
/// `keyVersion` the page's request key and "version". `requestSent` becomes
/// true when the first step-A post is about to go out. On failure returns false
/// with `errMsg` set to the text to show (kind-prefixed) or left unchanged when
/// nothing more is to be shown. On success the browser was asked to open the
/// hand-back address and the result is true.
bool ExecLogon(const wxString& url, const wxString& urlSve, const wxString& urlSvh,
               const wxString& userId, const wxString& password, const wxString& reqkey,
               const wxString& keyVersion, bool& requestSent, wxString& errMsg);

/// Scheme and host of an address (everything before the slash that starts its
/// path), or the whole address when it has no path.
wxString LogonServerPart(const wxString& url);

/// The address the browser is opened at after a logon:
/// "<svUrl><urlSvh>?reqkey=<reqkey>&toid=w.WRtnResult&cl=sa".
wxString LogonHandBackAddress(const wxString& url, const wxString& urlSvh, const wxString& reqkey);

}  // namespace Tolvane
