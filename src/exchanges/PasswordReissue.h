// The password reissue exchange, in two stages with the service's mail in
// between: a registered PC asks for a reissue (the service mails a one-time
// link), and the page behind that link sets the new password in two steps and
// hands the browser the service's completion page.
#pragma once

#include <picojson.h>
#include <wx/string.h>

class wxWindow;

namespace Tolvane {

/// Shown when the service keeps asking for another key version.
extern const wchar_t* const kReissueKeyVersionLoopMessage;
/// Shown when the first stage's request reached the service and no readable
/// answer came back: the mail may be on its way.
extern const wchar_t* const kReissueMailMayHaveBeenSent;
/// The same for step D: the mailed link may be spent.
extern const wchar_t* const kReissueLinkMayBeUsed;
/// The same for step E: the new password may be set.
extern const wchar_t* const kReissueMayHaveTakenEffect;

/// Asks the service for the first reissue screen ("toid=w.WReissuePwd&st=A"),
/// exactly as PreparePassChange asks for the change screen.
bool PrepareRepass(wxWindow* parent, const wxString& pageUrl, const wxString& endpointPath,
                   picojson::value& json, wxString& messageId, wxString& message);

/// First stage: asks for the reissue mail for `userId` from this PC. True when
/// the service accepted; its message has then been shown. On failure errMsg
/// holds the text to show (kind-prefixed) or stays unchanged.
bool ExecRepassB(const wxString& redirectedUrl, const wxString& urlSve, const wxString& userId,
                 const wxString& keyVersion, wxString& errMsg);

/// Second stage: sets the new password (steps D and E) and opens the service's
/// completion page ("<urlSve>?toid=w.WReissuePwd&st=F"). `requestSent` becomes
/// true right before the first step-D post (the mailed link is then used up at
/// the service, whatever follows) and is left alone until then.
bool ExecRepassDE(const wxString& urlSve, const wxString& userId, const wxString& newPassword,
                  const wxString& newPassword2, const wxString& chk, const wxString& pparam,
                  const wxString& keyVersion, bool& requestSent, wxString& errMsg);

/// The completion page the browser is opened at after a reissue.
wxString ReissueCompletionAddress(const wxString& urlSve);

}  // namespace Tolvane
