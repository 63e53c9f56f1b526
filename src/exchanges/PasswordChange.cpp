/*
 * Changes a password with two posts to the same address, after checks made on this side. Step A
 * identifies the user and the PC under the configured key pair. Its reply and the PC record
 * together yield a second pair, under which step B sends the digests of the old and new password.
 * Each stage returns at its first failure, so neither step is posted before the input and policy
 * checks have passed.
 */
#include "exchanges/PasswordChange.h"

#include "base/ServiceConfig.h"
#include "base/Trace.h"
#include "exchanges/ExchangeSteps.h"
#include "exchanges/Transition.h"
#include "security/Ciphers.h"
#include "transport/ServiceRequest.h"

namespace Tolvane {

const wchar_t* const kPassChangeKeyVersionLoopMessage =
    L"M:接続先 Tolvane サーバーが別の鍵バージョンを繰り返し要求するため、パスワードを変更できませんでした。";
const wchar_t* const kPassChangeMayHaveTakenEffect =
    TV_NO_ANSWER_LEAD L"パスワードは変更されている可能性があります。";

bool PreparePassChange(wxWindow* parent, const wxString& pageUrl, const wxString& endpointPath,
                       picojson::value& json, wxString& messageId, wxString& message)
{
    TV_TRACE("pageUrl = %s", pageUrl);
    return PrepareServiceScreen(parent, pageUrl, endpointPath, wxT("toid=w.WLgsub"), json, messageId,
                                message);
}

namespace {

// The checks of the typed texts, in the order the user meets them.
bool CheckChangeInput(const wxString& userId, const wxString& oldPassword, const wxString& newPassword,
                      const wxString& newPassword2, wxString& errMsg)
{
    // The first failing check decides the text. Empty fields are tested before the comparisons, so
    // two empty new passwords are reported as missing instead of passing as equal.
    if (userId.empty()) errMsg = wxT("M:ユーザIDが入力されていません。");
    else if (oldPassword.empty()) errMsg = wxT("M:旧パスワードが入力されていません。");
    else if (newPassword.empty()) errMsg = wxT("M:新パスワードが入力されていません。");
    else if (newPassword2.empty()) errMsg = wxT("M:新パスワード（確認）が入力されていません。");
    else if (newPassword != newPassword2) errMsg = wxT("M:新パスワードと新パスワード（確認）が一致しません。");
    else if (newPassword == oldPassword) errMsg = wxT("M:新パスワードには旧パスワードと同じ値は指定できません。");
    else return true;
    return false;
}

}  // namespace

bool ExecPassChange(const wxString& urlSve, const wxString& reqkey, const wxString& chk,
                    const wxString& tourl, const wxString& keyVersion, const wxString& userId,
                    const wxString& oldPassword, const wxString& newPassword,
                    const wxString& newPassword2, wxString& errMsg)
{
    TV_TRACE("urlSve = %s, tourl = %s, keyVersion = %s", urlSve, tourl, keyVersion);
    // Tied to errMsg before the first check, so it spans every early return below; only the last
    // line calls Succeed().
    FailureNotice notice(errMsg);
    if (!CheckChangeInput(userId, oldPassword, newPassword, newPassword2, errMsg)) return false;

    const wxString cipherKey = GetPasswordChangeCipherKey();
    const wxString cipherIv = GetPasswordChangeCipherIv();
    // The policy has to be applied to the typed text here: from now on only its SHA-1 digest is
    // used, which no longer tells its length or characters.
    if (!CheckNewPasswordAgainstScreenPolicy(chk, cipherKey, cipherIv, newPassword, errMsg)) return false;

    const wxString encryptedUserId = GetEncStr(userId, cipherKey, cipherIv, false);
    const wxString oldDigest = Sha1Hex(oldPassword);
    const wxString newDigest = Sha1Hex(newPassword);

    // Step A: user and PC; the reply carries the step-B key pair.
    IdentifyingStep stepA;
    stepA.address = urlSve;
    stepA.name = "A";
    stepA.keyVersion = PrepareKeyVersion(keyVersion);
    stepA.loopMessage = kPassChangeKeyVersionLoopMessage;
    // The PC record and the key version are arguments because RunIdentifyingStep supplies them; p6
    // carries the version it passes in, not the one the screen gave. The locals are captured by
    // reference, so the callback must not outlive this call.
    stepA.body = [&](const WinIdRecord& kv, const wxString& version) {
        const wxString pcid1 = GetEncStr(kv.pcid1, cipherKey, cipherIv, false);
        return wxString::Format(wxT("p1=%s&p2=%s&p3=%s&p4=%s&p5=%s&p6=%s&step=A&toid=w.WCgps"),
                                UrlEncode(encryptedUserId), UrlEncode(pcid1), UrlEncode(reqkey),
                                UrlEncode(kv.marker1), UrlEncode(kv.marker2), UrlEncode(version));
    };
    WinIdRecord kv;
    picojson::value replyA;
    if (!RunIdentifyingStep(stepA, kv, replyA, errMsg)) return false;

    wxString stepKey;
    wxString stepIv;
    // kv was filled by the step A run. Its pcid2 is not part of the step A body; it is used only
    // here, so step B cannot be prepared until step A has succeeded.
    if (!DeriveStepKeys(replyA, kv.pcid2, stepKey, stepIv, errMsg)) return false;

    // Step B: old and new password, each as its digest under the step-B pair.
    const wxString bodyB = wxString::Format(
        wxT("p1=%s&p2=%s&p3=%s&p4=%s&step=B&toid=w.WCgps"), UrlEncode(ServiceReplyField(replyA, L"id")),
        UrlEncode(GetEncStr(oldDigest, stepKey, stepIv, false)),
        UrlEncode(GetEncStr(newDigest, stepKey, stepIv, false)), UrlEncode(reqkey));
    // This post carries the change itself, with p1 returning the id from step A's reply. If the
    // answer is lost the outcome is unknown, hence the text saying that the password may already
    // be changed.
    if (!PostChangingServiceStep(urlSve, "B", bodyB, kPassChangeMayHaveTakenEffect, errMsg)) return false;

    // An empty tourl means no page to open; the change still counts as a success.
    if (!tourl.empty()) OpenBrowserForNextTransition(tourl);
    TV_TRACE("password changed");
    return notice.Succeed();
}

}  // namespace Tolvane
