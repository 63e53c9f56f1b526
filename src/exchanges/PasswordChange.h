// The password change exchange: the change screen's parameters from the
// service, then the user's input checked, the new password checked against the
// screen's policy, and the old and new password digests sent in two steps.
#pragma once

#include <picojson.h>
#include <wx/string.h>

class wxWindow;

namespace Tolvane {

/// Shown when the service keeps asking for another key version.
extern const wchar_t* const kPassChangeKeyVersionLoopMessage;
/// Shown when step B reached the service and no readable answer came back.
extern const wchar_t* const kPassChangeMayHaveTakenEffect;

/// Asks the service for the change screen ("toid=w.WLgsub"). `pageUrl` is the
/// address that led to the logon page, `endpointPath` the logon page's
/// "url/sve"; `json` receives the screen. On false with a non-empty `message`
/// the caller shows it.
bool PreparePassChange(wxWindow* parent, const wxString& pageUrl, const wxString& endpointPath,
                       picojson::value& json, wxString& messageId, wxString& message);

/// Changes the password. `urlSve`, `reqkey`, `chk`, `tourl` and `keyVersion`
/// come from the change screen; the four texts as typed. On success the
/// browser was asked to open `tourl` (when given) and the result is true. On
/// failure errMsg holds the text to show (kind-prefixed) or stays unchanged
/// when there is nothing more to show.
bool ExecPassChange(const wxString& urlSve, const wxString& reqkey, const wxString& chk,
                    const wxString& tourl, const wxString& keyVersion, const wxString& userId,
                    const wxString& oldPassword, const wxString& newPassword,
                    const wxString& newPassword2, wxString& errMsg);

}  // namespace Tolvane
