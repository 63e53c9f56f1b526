/*
 * Reissues a password through two exchanges that a mailed link separates. ExecRepassB posts the
 * user and the PC as step B and shows the service's answer. ExecRepassDE later takes the link's
 * parameter, identifies the user and the PC again in step D, and sends the new password's digest
 * in step E under keys derived from step D's reply. The two keep nothing in common in memory: what
 * the second needs arrives as arguments. Both encrypt under the configured reissue key pair.
 */
#include "exchanges/PasswordReissue.h"

#include "base/ServiceConfig.h"
#include "base/Trace.h"
#include "exchanges/ExchangeSteps.h"
#include "exchanges/Transition.h"
#include "security/Ciphers.h"
#include "transport/Messages.h"
#include "transport/ServiceRequest.h"

namespace Tolvane {

const wchar_t* const kReissueKeyVersionLoopMessage =
    L"M:接続先 Tolvane サーバーが別の鍵バージョンを繰り返し要求するため、パスワードを再発行できませんでした。";
const wchar_t* const kReissueMailMayHaveBeenSent =
    TV_NO_ANSWER_LEAD L"パスワード再発行のご案内メールが送信されている可能性があります。";
const wchar_t* const kReissueLinkMayBeUsed =
    TV_NO_ANSWER_LEAD L"パスワード再発行のご案内は使用済みになっている可能性があります。";
const wchar_t* const kReissueMayHaveTakenEffect =
    TV_NO_ANSWER_LEAD L"パスワードは再発行されている可能性があります。";

bool PrepareRepass(wxWindow* parent, const wxString& pageUrl, const wxString& endpointPath,
                   picojson::value& json, wxString& messageId, wxString& message)
{
    TV_TRACE("pageUrl = %s", pageUrl);
    return PrepareServiceScreen(parent, pageUrl, endpointPath, wxT("toid=w.WReissuePwd&st=A"), json,
                                messageId, message);
}

// The query is appended as plain text, so urlSve has to come without a query of its own.
wxString ReissueCompletionAddress(const wxString& urlSve)
{
    return wxString::Format(wxT("%s?toid=w.WReissuePwd&st=F"), urlSve);
}

bool ExecRepassB(const wxString& redirectedUrl, const wxString& urlSve, const wxString& userId,
                 const wxString& keyVersion, wxString& errMsg)
{
    TV_TRACE("redirectedUrl = %s, urlSve = %s, keyVersion = %s", redirectedUrl, urlSve, keyVersion);
    FailureNotice notice(errMsg);
    if (userId.empty()) {
        errMsg = wxT("M:ユーザIDが入力されていません。");
        return false;
    }
    const wxString cipherKey = GetReissueCipherKey();
    const wxString cipherIv = GetReissueCipherIv();
    const wxString encryptedUserId = GetEncStr(userId, cipherKey, cipherIv, false);

    IdentifyingStep stepB;
    // Steps D and E use urlSve as it is given, but here it is first joined with redirectedUrl. A
    // pair that cannot be joined ends the exchange before anything is posted.
    if (!JoinServiceAddress(redirectedUrl, urlSve, stepB.address, errMsg)) return false;
    stepB.name = "B";
    stepB.keyVersion = PrepareKeyVersion(keyVersion);
    stepB.loopMessage = kReissueKeyVersionLoopMessage;
    // Step B can cause the mail to be sent, so a lost answer must not read as a plain failure; the
    // user is told to expect that the mail may be on its way.
    stepB.mayHaveTakenEffect = kReissueMailMayHaveBeenSent;
    stepB.body = [&](const WinIdRecord& kv, const wxString& version) {
        const wxString pcid1 = GetEncStr(kv.pcid1, cipherKey, cipherIv, false);
        return wxString::Format(wxT("p1=%s&p2=%s&p3=%s&p4=%s&p5=%s&st=B&toid=w.WReissuePwd"),
                                UrlEncode(encryptedUserId), UrlEncode(pcid1), UrlEncode(kv.marker1),
                                UrlEncode(kv.marker2), UrlEncode(version));
    };
    WinIdRecord kv;
    picojson::value reply;
    if (!RunIdentifyingStep(stepB, kv, reply, errMsg)) return false;
    // The success text comes from the service's reply and is shown here, because errMsg carries
    // failures only.
    ShowTolvaneMessage(ServiceMessageText(reply));
    return notice.Succeed();
}

namespace {

// There is no old password to ask for or compare with; the user ID and the mailed link's parameter
// take its place. As the empty checks come first, two empty new passwords are reported as missing.
bool CheckReissueInput(const wxString& userId, const wxString& newPassword, const wxString& newPassword2,
                       wxString& errMsg)
{
    if (userId.empty()) errMsg = wxT("M:ユーザIDが入力されていません。");
    else if (newPassword.empty()) errMsg = wxT("M:新パスワードが入力されていません。");
    else if (newPassword2.empty()) errMsg = wxT("M:新パスワード（確認）が入力されていません。");
    else if (newPassword != newPassword2) errMsg = wxT("M:新パスワードと新パスワード（確認）が一致しません。");
    else return true;
    return false;
}

}  // namespace

bool ExecRepassDE(const wxString& urlSve, const wxString& userId, const wxString& newPassword,
                  const wxString& newPassword2, const wxString& chk, const wxString& pparam,
                  const wxString& keyVersion, bool& requestSent, wxString& errMsg)
{
    TV_TRACE("urlSve = %s, keyVersion = %s", urlSve, keyVersion);
    FailureNotice notice(errMsg);
    if (!CheckReissueInput(userId, newPassword, newPassword2, errMsg)) return false;

    const wxString cipherKey = GetReissueCipherKey();
    const wxString cipherIv = GetReissueCipherIv();
    // This has to come before step D. Posting step D may use up the link, so a password refused
    // only afterwards could cost the user the link as well.
    if (!CheckNewPasswordAgainstScreenPolicy(chk, cipherKey, cipherIv, newPassword, errMsg)) return false;

    const wxString newDigest = Sha1Hex(newPassword);
    const wxString encryptedUserId = GetEncStr(userId, cipherKey, cipherIv, false);
    // Encrypted once under the configured pair and sent in both steps, as p3 of step D and p2 of
    // step E.
    const wxString encryptedPparam = GetEncStr(pparam, cipherKey, cipherIv, false);

    // Step D: user and PC once more, with the mailed link's parameter.
    IdentifyingStep stepD;
    stepD.address = urlSve;
    stepD.name = "D";
    stepD.keyVersion = PrepareKeyVersion(keyVersion);
    stepD.loopMessage = kReissueKeyVersionLoopMessage;
    stepD.mayHaveTakenEffect = kReissueLinkMayBeUsed;
    // This function only ever sets requestSent to true, so the caller must clear it beforehand. A
    // refusal by the input or policy checks leaves it untouched, which lets the caller tell that
    // the link was not spent.
    stepD.beforePost = [&requestSent] { requestSent = true; };
    // The fields are those of step B with the link's parameter inserted as p3, which moves the
    // markers to p4 and p5 and the key version to p6.
    stepD.body = [&](const WinIdRecord& kv, const wxString& version) {
        const wxString pcid1 = GetEncStr(kv.pcid1, cipherKey, cipherIv, false);
        return wxString::Format(wxT("p1=%s&p2=%s&p3=%s&p4=%s&p5=%s&p6=%s&st=D&toid=w.WReissuePwd"),
                                UrlEncode(encryptedUserId), UrlEncode(pcid1), UrlEncode(encryptedPparam),
                                UrlEncode(kv.marker1), UrlEncode(kv.marker2), UrlEncode(version));
    };
    WinIdRecord kv;
    picojson::value replyD;
    if (!RunIdentifyingStep(stepD, kv, replyD, errMsg)) return false;

    wxString stepKey;
    wxString stepIv;
    // The step pair needs both step D's reply and pcid2 of the record that step D's run filled in,
    // so it cannot be derived any earlier.
    if (!DeriveStepKeys(replyD, kv.pcid2, stepKey, stepIv, errMsg)) return false;

    // Step E: the new password's digest, and the link's parameter, under the step pair.
    const wxString bodyE = wxString::Format(
        wxT("p1=%s&p2=%s&p3=%s&p4=%s&st=E&toid=w.WReissuePwd"), UrlEncode(ServiceReplyField(replyD, L"id")),
        UrlEncode(encryptedPparam), UrlEncode(GetEncStr(newDigest, stepKey, stepIv, false)),
        UrlEncode(GetEncStr(pparam, stepKey, stepIv, false)));
    // The link's parameter travels twice in this body, as p2 under the configured pair and as p4
    // under the step pair, while p3 holds the new password's digest. A lost answer leaves open
    // whether the password was reissued, and the text passed here says so.
    if (!PostChangingServiceStep(urlSve, "E", bodyE, kReissueMayHaveTakenEffect, errMsg)) return false;

    const wxString done = ReissueCompletionAddress(urlSve);
    TV_TRACE("completion = %s", done);
    // Reached only once step E has succeeded; the address is built from urlSve, so no target from
    // the service's reply is needed.
    OpenBrowserForNextTransition(done);
    return notice.Succeed();
}

}  // namespace Tolvane
