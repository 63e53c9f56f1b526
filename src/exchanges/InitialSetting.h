// Registering this PC with the service: the initial setting (a number from the
// notification mail, then user ID and password) and the terminal registration
// page. Both registrations send the same eight-field form, the PC's digests and
// the user's credentials wrapped with the per-request key chain.
#pragma once

#include <picojson.h>
#include <wx/string.h>

class wxWindow;

namespace Tolvane {

/// Shown when a registration reached the service and no readable answer came
/// back: the PC may be registered all the same.
extern const wchar_t* const kRegistrationMayHaveTakenEffect;

/// Sends the nine-character number typed on the wizard's first page. `url` is
/// the address of the logon page, `urlSve` its endpoint path. On true `json`
/// holds the reply (an object with "pubkey", "u" and "version"). On false
/// `messageId` and `message` hold what is to be shown (the message is empty
/// only when a box has told the user already, e.g. of a transfer failure). `parent` owns the boxes the reply
/// check may show.
bool ExecInitialSetting1(wxWindow* parent, const wxString& url, const wxString& urlSve,
                         const wxString& number, picojson::value& json, wxString& messageId,
                         wxString& message);

/// Registers the PC from the wizard's second page with the parameters the
/// number request returned (`pubkey` already percent-decoded). True when the
/// service accepted the registration.
bool ExecInitialSetting2(wxWindow* parent, const wxString& url, const wxString& urlSve,
                         const wxString& userId, const wxString& password, const wxString& pubkey,
                         const wxString& uparam, const wxString& keyVersion, wxString& messageId,
                         wxString& message);

/// Registers the PC from the service's terminal registration page. `urlSve` is
/// the page's full endpoint address, `urlSvh` the path of its completion page.
/// `sent` becomes true just before the form is posted. On success the browser
/// has been asked to open the completion page.
bool ExecRegist(const wxString& url, const wxString& urlSve, const wxString& urlSvh,
                const wxString& userId, const wxString& password, const wxString& pubkey,
                const wxString& uparam, const wxString& keyVersion, bool& sent, wxString& message);

}  // namespace Tolvane
