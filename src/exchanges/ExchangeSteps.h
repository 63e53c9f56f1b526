// What the logon, the password change and the password reissue have in common:
// posting one step and reading its reply, the step that identifies user and PC
// while the service may ask for another key version ("P"), the per-step key
// pair the service sends enciphered under this PC's second digest, and the
// password policy that the change and reissue screens carry.
#pragma once

#include "terminal/TerminalId.h"

#include <picojson.h>
#include <wx/string.h>

#include <functional>

class wxWindow;

namespace Tolvane {

/// Most "P" answers (the service asking for another key version) in one
/// identifying step: the answer that reaches this number ends the exchange
/// with the step's loop message instead of another post.
constexpr int kMaxKeyVersionAnswers = 5;

/// Shown when the service's per-step key material cannot be deciphered.
extern const wchar_t* const kKeyMaterialMessage;
/// Shown when the enciphered password policy of a screen cannot be read.
extern const wchar_t* const kPasswordPolicyUnreadableMessage;

/// Shown when an exchange ends without success and nothing has told the user why.
extern const wchar_t* const kExchangeFailedMessage;
/// Shown for a refusal of the service that carries no text of its own.
extern const wchar_t* const kRefusedWithoutTextMessage;
/// How every "may have taken effect" message begins: no readable answer came
/// back to a request that reached the service.
#define TV_NO_ANSWER_LEAD L"M:接続先 Tolvane サーバーからの応答を確認できませんでした。"

/// Keeps a failed exchange from ending unseen. Made where the exchange starts,
/// it notes the message boxes shown so far; when it goes out of scope without
/// Succeed() and with errMsg empty, and no box has been shown since, errMsg
/// becomes `unseen`, so the caller has something to show.
class FailureNotice {
public:
    explicit FailureNotice(wxString& errMsg, const wchar_t* unseen = kExchangeFailedMessage);
    ~FailureNotice();
    FailureNotice(const FailureNotice&) = delete;
    FailureNotice& operator=(const FailureNotice&) = delete;
    /// Marks the exchange done; returns true for the caller's return statement.
    bool Succeed();

private:
    wxString& errMsg_;
    const wchar_t* unseen_;
    unsigned long shownBefore_;
    bool succeeded_ = false;
};

/// A reply field as text; a missing field gives the empty text.
wxString ServiceReplyField(const picojson::value& reply, const wchar_t* key);

/// The service's message ("m", percent-decoded) as the user sees it; empty
/// when there is none.
wxString ServiceMessageText(const picojson::value& reply);

/// The service's refusal as the user sees it: its message, or
/// kRefusedWithoutTextMessage when it sent none.
wxString ServiceRefusalText(const picojson::value& reply);

/// Posts one step to `address` and reads its answer. False when the transfer
/// failed (already shown), the answer is not JSON (errMsg holds the parser's
/// text) or not a JSON object. `reached` as for ReqSve.
bool PostServiceStep(const wxString& address, const wxString& body, picojson::value& reply,
                     wxString& errMsg, bool* reached = nullptr);

/// Posts a step whose only good answer is "S"; a refusal leaves the service's
/// message in errMsg. `step` names it in the trace.
bool PostAcceptedServiceStep(const wxString& address, const char* step, const wxString& body,
                             wxString& errMsg);

/// The same for a step that changes something at the service (a password, a
/// registration): when the request reached the service and no readable answer
/// came back, errMsg becomes `mayHaveTakenEffect` (unless null), since the
/// service may have done it all the same.
bool PostChangingServiceStep(const wxString& address, const char* step, const wxString& body,
                             const wchar_t* mayHaveTakenEffect, wxString& errMsg);

/// The step that tells the service who the user is and on which PC.
struct IdentifyingStep {
    /// Where the step is posted.
    wxString address;
    /// Names the step in the trace ("A", "B", "D").
    const char* name = "A";
    /// The key version to read the PC with; replaced by the service's "v" on "P".
    wxString keyVersion;
    /// The form body for one post, from the PC's record and the key version.
    std::function<wxString(const WinIdRecord& kv, const wxString& keyVersion)> body;
    /// Runs right before each post (may be empty).
    std::function<void()> beforePost;
    /// errMsg when the service keeps answering "P".
    const wchar_t* loopMessage = L"";
    /// errMsg when a post reached the service and no readable answer came back,
    /// for a step that changes something there; null: the parser's text or nothing.
    const wchar_t* mayHaveTakenEffect = nullptr;
};

/// Reads the PC with the step's key version and posts the step, again with the
/// new key version for every "P" answer, up to kMaxKeyVersionAnswers. True when
/// the service answered "S": `kv` then holds the record the accepted post was
/// built from and `reply` the answer. False with errMsg unchanged when the PC
/// could not be read or the transfer failed, with the parser's text for an
/// answer that is not JSON (or the step's mayHaveTakenEffect), with the
/// service's message for a refusal and with the step's loop message when the
/// "P" answers do not end.
bool RunIdentifyingStep(IdentifyingStep& step, WinIdRecord& kv, picojson::value& reply,
                        wxString& errMsg);

/// Deciphers the identifying step's "k1" and "k2" under windows of the PC's
/// second digest: "k1" under characters 0-15 (key) and 16-31 (IV) gives the
/// next step's key, "k2" under 8-23 and 24-39 its IV. False, with errMsg set to
/// kKeyMaterialMessage, when either cannot be deciphered or comes out empty
/// (an empty pair would encipher under a key everyone knows).
bool DeriveStepKeys(const picojson::value& reply, const wxString& pcid2, wxString& key, wxString& iv,
                    wxString& errMsg);

/// The five leading numbers of a password policy; 0 or less: no requirement.
struct PasswordPolicy {
    long minLength = 0;
    long maxLength = 0;
    long minLetters = 0;
    long minDigits = 0;
    long minSymbols = 0;
};

/// Deciphers `chk` with a screen's key and IV and reads the first five of its
/// comma-separated decimal integers. False when it cannot be deciphered, has
/// fewer than five items or one of them is not a decimal integer.
bool ReadPasswordPolicy(const wxString& chk, const wxString& key, const wxString& iv,
                        PasswordPolicy& policy);

/// The first requirement of the policy that the new password misses, as the
/// message to show ("M:..."), or the empty text when it meets them all.
/// Lengths count UTF-16 code units.
wxString CheckPasswordPolicy(const PasswordPolicy& policy, const wxString& newPassword);

/// Reads `chk` and checks the new password against it. False with errMsg set
/// to kPasswordPolicyUnreadableMessage or the missed requirement's message.
bool CheckNewPasswordAgainstScreenPolicy(const wxString& chk, const wxString& key, const wxString& iv,
                                         const wxString& newPassword, wxString& errMsg);

/// Shown when a path the service sent cannot be joined to its host.
extern const wchar_t* const kServicePathMessage;

/// Whether a path the service sent (`url/sve`, `url/svh`, a hand-over link)
/// may be joined to a scheme and host: it begins with exactly one "/" (so
/// "@evil.example/x" or "//evil.example/x" cannot name another host) and holds
/// no blank or control character.
bool IsJoinableServicePath(const wxString& path);

/// Scheme and host of `pageUrl` (the whole page address when it has no path)
/// followed by `path`. False, with errMsg set to kServicePathMessage and the
/// refusal traced, when IsJoinableServicePath refuses the path.
bool JoinServiceAddress(const wxString& pageUrl, const wxString& path, wxString& address, wxString& errMsg);

/// Asks the service for a screen's parameters: posts `body` to the endpoint
/// path joined to the page's scheme and host and reads the reply as a page
/// (ParseJsonAndSendErrorMessage without the version gate). False for an empty
/// answer, a reply that is not a JSON object, a page that carries a message, or
/// a refusal ("r" neither empty nor "S"), which leaves ServiceRefusalText in
/// `message`.
bool PrepareServiceScreen(wxWindow* parent, const wxString& pageUrl, const wxString& endpointPath,
                          const wxString& body, picojson::value& json, wxString& messageId,
                          wxString& message);

}  // namespace Tolvane
