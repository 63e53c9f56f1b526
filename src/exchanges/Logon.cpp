#include "exchanges/Logon.h"

#include "base/ServiceConfig.h"
#include "base/Trace.h"
#include "exchanges/ExchangeSteps.h"
#include "exchanges/KeyChain.h"
#include "exchanges/TagHelpers.h"
#include "exchanges/Transition.h"
#include "security/Ciphers.h"
#include "terminal/TerminalId.h"
#include "transport/JsonReply.h"
#include "transport/ServiceRequest.h"

#include <picojson.h>

namespace Tolvane {

const wchar_t* const kLogonKeyVersionLoopMessage =
    L"M:接続先 Tolvane サーバーが別の鍵バージョンを繰り返し要求するため、ログインできませんでした。";
const wchar_t* const kLogonKeyMaterialMessage = kKeyMaterialMessage;
const wchar_t* const kLogonPublicKeyMessage = L"M:接続先 Tolvane サーバーの公開鍵を利用できませんでした。";

namespace {


// Posts one step and reads its answer. False when the transfer failed (already
// shown), the answer is not JSON (errMsg holds the parser's text) or not an object.
bool PostLogonStep(const wxString& sveUrl, const wxString& body, picojson::value& reply, wxString& errMsg)
{
    return PostServiceStep(sveUrl, body, reply, errMsg);
}

wxString ReplyField(const picojson::value& reply, const wchar_t* key)
{
    return ServiceReplyField(reply, key);
}

// The service's refusal as the user sees it.
wxString RefusalText(const picojson::value& reply)
{
    return ServiceRefusalText(reply);
}

// Posts a step whose only good answer is "S"; a refusal leaves the service's message in errMsg.
bool PostAcceptedStep(const wxString& sveUrl, const char* step, const wxString& body, wxString& errMsg)
{
    return PostAcceptedServiceStep(sveUrl, step, body, errMsg);
}

bool ReadDecimal(const wxString& text, long& value)
{
    return !text.empty() && text.ToLong(&value, 10);
}

}  // namespace

wxString LogonServerPart(const wxString& url)
{
    size_t sep = 0;
    if (GetUrlServerEndPosition(url, sep) && sep > 0) return url.Left(sep - 1);
    return url;
}

wxString LogonHandBackAddress(const wxString& url, const wxString& urlSvh, const wxString& reqkey)
{
    return wxString::Format(wxT("%s?reqkey=%s&toid=w.WRtnResult&cl=sa"), LogonServerPart(url) + urlSvh,
                            reqkey);
}

bool ExecLogon(const wxString& url, const wxString& urlSve, const wxString& urlSvh,
               const wxString& userId, const wxString& password, const wxString& reqkey,
               const wxString& keyVersion, bool& requestSent, wxString& errMsg)
{
    TV_TRACE("url = %s, urlSvh = %s, keyVersion = %s", url, urlSvh, keyVersion);
    FailureNotice notice(errMsg);
    if (userId.empty()) {
        errMsg = wxT("M:ユーザIDが入力されていません。");
        return false;
    }
    if (password.empty()) {
        errMsg = wxT("M:パスワードが入力されていません。");
        return false;
    }

    // Both paths are checked before anything is sent: the hand-back address
    // carries the one-time request key to whatever host it names.
    wxString sveUrl;
    wxString handBackCheck;
    if (!JoinServiceAddress(url, urlSve, sveUrl, errMsg) || !JoinServiceAddress(url, urlSvh, handBackCheck, errMsg))
        return false;
    const wxString cipherKey = GetLogonCipherKey();
    const wxString cipherIv = GetLogonCipherIv();
    const wxString svUrl = LogonServerPart(url);
    const wxString convertedPassword = Sha1Hex(password);
    const wxString encryptedUserId = GetEncStr(userId, cipherKey, cipherIv, false);
    wxString currentKeyVersion = PrepareKeyVersion(keyVersion);
    TV_TRACE("svUrl = %s, currentKeyVersion = %s", svUrl, currentKeyVersion);

    // Step A: who the user is and on which PC; the service may ask for another key version.
    WinIdRecord kv;
    picojson::value replyA;
    IdentifyingStep stepA;
    stepA.address = sveUrl;
    stepA.name = "A";
    stepA.keyVersion = currentKeyVersion;
    stepA.loopMessage = kLogonKeyVersionLoopMessage;
    stepA.beforePost = [&requestSent] { requestSent = true; };
    stepA.body = [&](const WinIdRecord& pc, const wxString& version) {
        const wxString pcidnum1 = GetEncStr(pc.pcid1, cipherKey, cipherIv, false);
        return wxString::Format(wxT("p1=%s&p2=%s&p3=%s&p4=%s&p5=%s&p6=%s&step=A&toid=w.WSign"),
                                UrlEncode(encryptedUserId), UrlEncode(pcidnum1), UrlEncode(reqkey),
                                UrlEncode(pc.marker1), UrlEncode(pc.marker2), UrlEncode(version));
    };
    if (!RunIdentifyingStep(stepA, kv, replyA, errMsg)) return false;
    currentKeyVersion = stepA.keyVersion;
    const wxString logonId = ReplyField(replyA, L"id");

    // Step B: the password digest under the per-logon key pair, which the
    // service sent enciphered under windows of this PC's second digest.
    wxString enckey1x;
    wxString enckey2x;
    if (!DeriveStepKeys(replyA, kv.pcid2, enckey1x, enckey2x, errMsg)) return false;
    const wxString bodyB = wxString::Format(wxT("p1=%s&p2=%s&p3=%s&p4=%s&step=B&toid=w.WSign"),
                                            UrlEncode(logonId),
                                            UrlEncode(GetEncStr(convertedPassword, enckey1x, enckey2x, false)),
                                            UrlEncode(reqkey), UrlEncode(currentKeyVersion));
    if (!PostAcceptedStep(sveUrl, "B", bodyB, errMsg)) return false;

    long pageVersion = 0;
    long usedVersion = 0;
    if (ReadDecimal(keyVersion, pageVersion) && ReadDecimal(currentKeyVersion, usedVersion) &&
        pageVersion > usedVersion) {
        TV_TRACE("key version %ld is newer than %ld: steps C and D", pageVersion, usedVersion);
        // Step C: the service's public key and a token.
        picojson::value replyC;
        const wxString bodyC =
            wxString::Format(wxT("p1=%s&p2=%s&p3=%s&step=C&toid=w.WSign"), UrlEncode(encryptedUserId),
                             UrlEncode(kv.marker1), UrlEncode(kv.marker2));
        if (!PostLogonStep(sveUrl, bodyC, replyC, errMsg)) return false;
        const wxString r = ReplyField(replyC, L"r");
        const wxString token = ReplyField(replyC, L"u");
        const wxString publicKey = UrlDecode(ReplyField(replyC, L"pubkey"));
        TV_TRACE("step C: r = %s", r);
        if (r != wxT("S") || token.empty() || publicKey.empty()) {
            errMsg = RefusalText(replyC);
            return false;
        }

        // Step D: this PC's digests of the newer key version, for the service to keep.
        WinIdRecord kvNew;
        if (!GetWinId(keyVersion, kvNew)) return false;
        const KeyChain chain = BuildKeyChain(GetJsessionId(urlSve), convertedPassword);
        const wxString(&key)[9] = chain.key;
        wxString uidencxx, pwdencxx, pcidenc1, pcidenc2, pcidold1;
        if (!WrapForService(userId, key[1], key[2], publicKey, uidencxx) ||
            !WrapForService(convertedPassword, key[3], key[4], publicKey, pwdencxx) ||
            !WrapForService(kvNew.pcid1, key[5], key[6], publicKey, pcidenc1) ||
            !WrapForService(kvNew.pcid2, key[7], key[8], publicKey, pcidenc2) ||
            !WrapForService(kv.pcid1, key[5], key[6], publicKey, pcidold1)) {
            TV_TRACE("Error: the service's public key could not be used.");
            errMsg = kLogonPublicKeyMessage;
            return false;
        }
        const wxString bodyD = wxString::Format(
            wxT("p1=%s&p2=%s&p3=%s&p4=%s&p5=%s&p6=%s&p7=%s&p8=%s&p9=%s&p10=%s&p11=%s&step=D&toid=w.WSign"),
            UrlEncode(kv.marker1), UrlEncode(kv.marker2), UrlEncode(pcidenc1), UrlEncode(pcidenc2),
            UrlEncode(token), UrlEncode(uidencxx), UrlEncode(pwdencxx), UrlEncode(keyVersion),
            UrlEncode(logonId), UrlEncode(pcidold1), UrlEncode(currentKeyVersion));
        if (!PostAcceptedStep(sveUrl, "D", bodyD, errMsg)) return false;
    }

    const wxString address = LogonHandBackAddress(url, urlSvh, reqkey);
    TV_TRACE("hand-back = %s", address);
    OpenBrowserForNextTransition(address);
    return notice.Succeed();
}

}  // namespace Tolvane
