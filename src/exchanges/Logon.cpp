#include "exchanges/Logon.h"

#include "base/ServiceConfig.h"
#include "base/Trace.h"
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
    L"M:認証サービスが別の鍵バージョンを繰り返し要求するため、ログインできませんでした。";
const wchar_t* const kLogonKeyMaterialMessage =
    L"M:認証サービスから受け取った鍵情報を復号できませんでした。";
const wchar_t* const kLogonPublicKeyMessage = L"M:認証サービスの公開鍵を利用できませんでした。";

namespace {

// pcid2 is padded with this before its windows are cut; the windows end at
// index 39, so its content never reaches a key.
const wxString kPcidFiller(wxT("0000000000000000000000000000000000000000"));

// Posts one step and reads its answer. False when the transfer failed (already
// shown), the answer is not JSON (errMsg holds the parser's text) or not an object.
bool PostLogonStep(const wxString& sveUrl, const wxString& body, picojson::value& reply, wxString& errMsg)
{
    const wxString answer = ReqSve(sveUrl, body, false);
    if (answer.empty()) return false;
    if (!ParseJson(answer, reply, errMsg)) return false;
    if (!reply.is<picojson::object>()) {
        TV_TRACE("Error: reply is not a JSON object.");
        return false;
    }
    return true;
}

wxString ReplyField(const picojson::value& reply, const wchar_t* key)
{
    return SafeGetWxStringFromJsonObject(reply, wxString(key));
}

// The service's refusal as the user sees it.
wxString RefusalText(const picojson::value& reply)
{
    return ServerMessageToText(ReplyField(reply, L"m"), true);
}

// Posts a step whose only good answer is "S"; a refusal leaves the service's message in errMsg.
bool PostAcceptedStep(const wxString& sveUrl, const char* step, const wxString& body, wxString& errMsg)
{
    picojson::value reply;
    if (!PostLogonStep(sveUrl, body, reply, errMsg)) return false;
    const wxString r = ReplyField(reply, L"r");
    TV_TRACE("step %s: r = %s", step, r);
    if (r == wxT("S")) return true;
    errMsg = RefusalText(reply);
    return false;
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
    if (userId.empty()) {
        errMsg = wxT("M:ユーザIDが入力されていません。");
        return false;
    }
    if (password.empty()) {
        errMsg = wxT("M:パスワードが入力されていません。");
        return false;
    }

    const wxString cipherKey = GetLogonCipherKey();
    const wxString cipherIv = GetLogonCipherIv();
    const wxString svUrl = LogonServerPart(url);
    const wxString sveUrl = svUrl + urlSve;
    const wxString convertedPassword = Sha1Hex(password);
    const wxString encryptedUserId = GetEncStr(userId, cipherKey, cipherIv, false);
    wxString currentKeyVersion = PrepareKeyVersion(keyVersion);
    TV_TRACE("svUrl = %s, currentKeyVersion = %s", svUrl, currentKeyVersion);

    // Step A: who the user is and on which PC; the service may ask for another key version.
    WinIdRecord kv;
    picojson::value replyA;
    for (int keyVersionAnswers = 0;;) {
        if (!GetWinId(currentKeyVersion, kv)) return false;
        const wxString pcidnum1 = GetEncStr(kv.pcid1, cipherKey, cipherIv, false);
        const wxString body = wxString::Format(
            wxT("p1=%s&p2=%s&p3=%s&p4=%s&p5=%s&p6=%s&step=A&toid=w.WSign"), UrlEncode(encryptedUserId),
            UrlEncode(pcidnum1), UrlEncode(reqkey), UrlEncode(kv.marker1), UrlEncode(kv.marker2),
            UrlEncode(currentKeyVersion));
        requestSent = true;
        TV_TRACE("step A, currentKeyVersion = %s", currentKeyVersion);
        if (!PostLogonStep(sveUrl, body, replyA, errMsg)) return false;
        const wxString r = ReplyField(replyA, L"r");
        TV_TRACE("step A: r = %s", r);
        if (r == wxT("P")) {
            if (++keyVersionAnswers >= kLogonMaxKeyVersionAnswers) {
                TV_TRACE("Error: the service asked for another key version %d times.", keyVersionAnswers);
                errMsg = kLogonKeyVersionLoopMessage;
                return false;
            }
            currentKeyVersion = ReplyField(replyA, L"v");
            continue;
        }
        if (r != wxT("S")) {
            errMsg = RefusalText(replyA);
            return false;
        }
        break;
    }
    const wxString logonId = ReplyField(replyA, L"id");

    // Step B: the password digest under the per-logon key pair, which the
    // service sent enciphered under windows of this PC's second digest.
    const wxString pcidnum2 = kv.pcid2 + kPcidFiller;
    bool ok1 = false;
    bool ok2 = false;
    const wxString enckey1x = GetDecStr(ReplyField(replyA, L"k1"), pcidnum2.Mid(0, 16), pcidnum2.Mid(16, 16), &ok1);
    const wxString enckey2x = GetDecStr(ReplyField(replyA, L"k2"), pcidnum2.Mid(8, 16), pcidnum2.Mid(24, 16), &ok2);
    // An empty pair would encipher the digest under a key everyone knows.
    if (!ok1 || !ok2 || enckey1x.empty() || enckey2x.empty()) {
        TV_TRACE("Error: step-B key material could not be deciphered.");
        errMsg = kLogonKeyMaterialMessage;
        return false;
    }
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
    return true;
}

}  // namespace Tolvane
