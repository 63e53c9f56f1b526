/*
 * Carries out the three exchanges that register this PC: the wizard's number request, its
 * registration and the one from the registration page. Input and addresses are checked before
 * anything is posted. Both registrations go through PrepareRegistration, which reads the PC's
 * digests, and BuildRegistrationForm, which wraps them and the credentials under one key chain;
 * the single post that follows counts as accepted only when "r" is "S". In the wizard
 * ExecInitialSetting1 has to succeed first, because its reply supplies the key, parameter and
 * version that ExecInitialSetting2 takes.
 */
#include "exchanges/InitialSetting.h"

#include "base/Trace.h"
#include "exchanges/ExchangeSteps.h"
#include "exchanges/KeyChain.h"
#include "exchanges/Logon.h"
#include "exchanges/Transition.h"
#include "security/Ciphers.h"
#include "terminal/TerminalId.h"
#include "transport/JsonReply.h"
#include "transport/Messages.h"
#include "transport/ServiceRequest.h"

#include <stdexcept>

namespace Tolvane {

// The extern declaration in the header gives this const pointer external linkage; without it the
// definition would be local to this file.
const wchar_t* const kRegistrationMayHaveTakenEffect =
    TV_NO_ANSWER_LEAD L"この端末は登録されている可能性があります。";

namespace {

const wchar_t* const kNoUserId = L"M:ユーザIDが入力されていません。";
const wchar_t* const kNoPassword = L"M:パスワードが入力されていません。";

// Tests for emptiness only, user ID first, so when both are empty the user is told about the ID
// alone. A password of blanks passes. `message` is untouched on success.
bool CheckCredentials(const wxString& userId, const wxString& password, wxString& message)
{
    if (userId.empty()) {
        message = kNoUserId;
        return false;
    }
    if (password.empty()) {
        message = kNoPassword;
        return false;
    }
    return true;
}

// The reply check of the service's pages. A reply that is JSON but no object
// makes it throw; that ends the exchange with nothing more to show.
bool CheckReply(wxWindow* parent, const wxString& reply, picojson::value& json, wxString& messageId,
                wxString& message, bool checkVersion)
{
    try {
        return ParseJsonAndSendErrorMessage(parent, reply, json, messageId, message, checkVersion);
    } catch (const std::exception& e) {
        TV_TRACE("Error: %s", e.what());
        // Drops whatever the check had set before it threw. ExecInitialSetting2 relies on the
        // empty messageId to tell an unreadable answer from a refusal.
        messageId.clear();
        message.clear();
        return false;
    }
}

// The eight-field form for this PC; false (nothing to send) when the public
// key cannot be used.
bool BuildRegistrationForm(const wxString& jsessionid, const wxString& userId, const wxString& password,
                           const wxString& pubkey, const wxString& uparam, const wxString& preparedKeyVersion,
                           const WinIdRecord& kv, wxString& body)
{
    // The digest serves twice, as key material for the chain and as the value sent in p7. The
    // plain password itself never enters the form.
    const wxString convertedPassword = Sha1Hex(password);
    const KeyChain chain = BuildKeyChain(jsessionid, convertedPassword);
    const wxString(&key)[9] = chain.key;
    wxString uidencxx, pwdencxx, pcidenc1, pcidenc2;
    // Each value has its own key and IV: 1/2 for the user ID, 3/4 for the digest, 5/6 and 7/8 for
    // the PC's two digests. The logon's step D pairs them the same way, and the service can open a
    // value only with the pair it was wrapped under, so the order must not change. The first
    // failure stops the chain and leaves `body` as it was.
    if (!WrapForService(userId, key[1], key[2], pubkey, uidencxx) ||
        !WrapForService(convertedPassword, key[3], key[4], pubkey, pwdencxx) ||
        !WrapForService(kv.pcid1, key[5], key[6], pubkey, pcidenc1) ||
        !WrapForService(kv.pcid2, key[7], key[8], pubkey, pcidenc2)) {
        return false;
    }
    // Every value is URL-encoded so that a "&", "=" or "%" inside it cannot be read as form
    // syntax.
    body = wxString::Format(wxT("p1=%s&p2=%s&p3=%s&p4=%s&p5=%s&p6=%s&p7=%s&p8=%s&toid=m.MSetpc"),
                            UrlEncode(kv.marker1), UrlEncode(kv.marker2), UrlEncode(pcidenc1),
                            UrlEncode(pcidenc2), UrlEncode(uparam), UrlEncode(uidencxx), UrlEncode(pwdencxx),
                            UrlEncode(preparedKeyVersion));
    return true;
}

// Reads the PC's identifier for the page's key version and builds the form.
bool PrepareRegistration(const wxString& urlSve, const wxString& userId, const wxString& password,
                         const wxString& pubkey, const wxString& uparam, const wxString& keyVersion,
                         wxString& body, wxString& message)
{
    // The same prepared version selects the digests and goes out as p8, so the service is told the
    // version the digests really belong to.
    const wxString kv = PrepareKeyVersion(keyVersion);
    TV_TRACE("keyVersion = %s, kv = %s", keyVersion, kv);
    WinIdRecord record;
    // Returns without setting `message` here, unlike the public key failure below.
    if (!GetWinId(kv, record)) return false;
    // The session ID may be empty. The chain then starts from the digest alone: key[1] becomes the
    // first 16 digits of the SHA-1 of the digest's first 20 digits.
    if (!BuildRegistrationForm(GetJsessionId(urlSve), userId, password, pubkey, uparam, kv, record, body)) {
        TV_TRACE("Error: the service's public key could not be used.");
        message = kLogonPublicKeyMessage;
        return false;
    }
    return true;
}

}  // namespace

bool ExecInitialSetting1(wxWindow* parent, const wxString& url, const wxString& urlSve,
                         const wxString& number, picojson::value& json, wxString& messageId,
                         wxString& message)
{
    TV_TRACE("url = %s, urlSve = %s", url, urlSve);
    // Declared ahead of the first check so that it covers every early return; only the path that
    // ends in Succeed() counts as a success.
    FailureNotice notice(message);
    if (number.empty()) {
        message = wxT("M:番号が入力されていません。");
        return false;
    }
    // Counts characters without testing that they are digits: "12345678" is refused here, while
    // any nine characters go on to the service.
    if (number.length() != 9) {
        message = wxT("M:番号の桁数が９桁ではありません。");
        return false;
    }
    wxString address;
    if (!JoinServiceAddress(url, urlSve, address, message)) return false;
    wxString reply;
    // An empty reply is handled like a failed transfer, since there would be nothing to parse.
    if (!ReqSve2(address, wxString::Format(wxT("n=%s&toid=m.MConf"), UrlEncode(number)), false, reply) ||
        reply.empty()) {
        TV_TRACE("Error: no reply to the number request.");
        return false;
    }
    if (!CheckReply(parent, reply, json, messageId, message, true)) return false;
    messageId = SafeGetWxStringFromJsonObject(json, wxT("messageid"));
    TV_TRACE("messageid = %s", messageId);
    // Success is the absence of a message ID in the reply; any ID means a refusal, whose text is
    // passed on as `message`.
    if (messageId.empty()) return notice.Succeed();
    message = AsPlainMessage(SafeGetWxStringFromJsonObject(json, wxT("message")));
    return false;
}

bool ExecInitialSetting2(wxWindow* parent, const wxString& url, const wxString& urlSve,
                         const wxString& userId, const wxString& password, const wxString& pubkey,
                         const wxString& uparam, const wxString& keyVersion, wxString& messageId,
                         wxString& message)
{
    TV_TRACE("url = %s, urlSve = %s, userId = %s", url, urlSve, userId);
    FailureNotice notice(message);
    if (!CheckCredentials(userId, password, message)) return false;
    wxString address;
    if (!JoinServiceAddress(url, urlSve, address, message)) return false;
    wxString body;
    // Up to here the service has received nothing, so these failures need no warning that the PC
    // may be registered.
    if (!PrepareRegistration(urlSve, userId, password, pubkey, uparam, keyVersion, body, message)) return false;

    wxString reply;
    // Separates a post that never got to the service from one whose answer was lost. Only the
    // second may have registered the PC, so only then is the message replaced.
    bool reached = false;
    if (!ReqSve2(address, body, true, reply, &reached) || reply.empty()) {
        TV_TRACE("Error: no reply to the registration.");
        if (reached) message = kRegistrationMayHaveTakenEffect;
        return false;
    }
    picojson::value json;
    if (!CheckReply(parent, reply, json, messageId, message, false)) {
        // A page refusal names itself; anything else left the registration's fate unknown.
        if (messageId.empty()) message = kRegistrationMayHaveTakenEffect;
        return false;
    }
    const wxString r = SafeGetWxStringFromJsonObject(json, wxT("r"));
    TV_TRACE("r = %s", r);
    if (r == wxT("S")) return notice.Succeed();
    // The reply check hands non-ASCII text to the parser percent-encoded, so
    // the service's Japanese refusal comes back encoded once more; only that
    // encoding is undone, so a "%" or "+" the service wrote stays as written.
    message = ServerMessageToText(MyJsonDecode(SafeGetWxStringFromJsonObject(json, wxT("m"))), false);
    return false;
}

// Sets `sent` but never clears it, so the caller has to pass it in as false for the value to mean
// anything after an early failure.
bool ExecRegist(const wxString& url, const wxString& urlSve, const wxString& urlSvh,
                const wxString& userId, const wxString& password, const wxString& pubkey,
                const wxString& uparam, const wxString& keyVersion, bool& sent, wxString& message)
{
    TV_TRACE("url = %s, urlSve = %s, urlSvh = %s, userId = %s", url, urlSve, urlSvh, userId);
    FailureNotice notice(message);
    if (!CheckCredentials(userId, password, message)) return false;
    // Checked before the registration goes out, not after it has been spent.
    wxString handBack;
    if (!JoinServiceAddress(url, urlSvh, handBack, message)) return false;
    wxString body;
    if (!PrepareRegistration(urlSve, userId, password, pubkey, uparam, keyVersion, body, message)) return false;

    // Set before the post and not taken back, so it stays true even when the transfer fails or the
    // service refuses.
    sent = true;
    bool reached = false;
    const wxString reply = ReqSve(urlSve, body, true, &reached);
    if (reply.empty()) {
        TV_TRACE("Error: no reply to the registration.");
        if (reached) message = kRegistrationMayHaveTakenEffect;
        return false;
    }
    picojson::value json;
    // A reply that parses but is an array or a bare value is as unreadable as broken JSON. The
    // type is looked at only after parsing has succeeded.
    if (!ParseJson(reply, json, message) || !json.is<picojson::object>()) {
        TV_TRACE("Error: the reply is no JSON object.");
        // Replaces any text the parser left: that the PC may be registered matters more to the
        // user than a syntax error.
        message = kRegistrationMayHaveTakenEffect;
        return false;
    }
    const wxString r = SafeGetWxStringFromJsonObject(json, wxT("r"));
    TV_TRACE("r = %s", r);
    if (r != wxT("S")) {
        // There is no MyJsonDecode here, because this reply did not pass through the reply check
        // whose percent-encoding ExecInitialSetting2 has to undo.
        message = ServerMessageToText(SafeGetWxStringFromJsonObject(json, wxT("m")), false);
        if (message.empty()) message = kRefusedWithoutTextMessage;
        return false;
    }
    // The query is appended with "?", so `urlSvh` must be a path without a query of its own.
    const wxString completion = wxString::Format(wxT("%s?toid=m.MComp"), handBack);
    TV_TRACE("completion = %s", completion);
    OpenBrowserForNextTransition(completion);
    return notice.Succeed();
}

}  // namespace Tolvane
