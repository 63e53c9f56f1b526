/*
 * Carries requests to the service and turns its JSON answers into a result, or a message for the
 * user. PostServiceStep is the common base: it posts, parses and insists on an object, while the
 * steps above it judge the field "r". The reply of RunIdentifyingStep feeds DeriveStepKeys, which
 * yields the key pair for the next step. PrepareServiceScreen posts directly instead and reads its
 * answer as a page. Failures travel through errMsg; where it stays empty and no box was shown, a
 * FailureNotice held by the exchange supplies a general text.
 */
#include "exchanges/ExchangeSteps.h"

#include "base/Trace.h"
#include "exchanges/Logon.h"
#include "platform/Seams.h"
#include "platform/BrowserAddress.h"
#include "security/Ciphers.h"
#include "transport/JsonReply.h"
#include "transport/ServiceRequest.h"

#include <algorithm>
#include <exception>

namespace Tolvane {

const wchar_t* const kKeyMaterialMessage = L"M:接続先 Tolvane サーバーから受け取った鍵情報を復号できませんでした。";
const wchar_t* const kPasswordPolicyUnreadableMessage =
    L"M:接続先 Tolvane サーバーから受け取ったパスワードポリシーを読み取れませんでした。";
const wchar_t* const kExchangeFailedMessage = L"M:接続先 Tolvane サーバーとのやり取りを完了できませんでした。";
const wchar_t* const kRefusedWithoutTextMessage = L"M:接続先 Tolvane サーバーが要求を受け付けませんでした。";

namespace {

// pcid2 is padded with this before its windows are cut; the windows end at
// index 39, so its content never reaches a key.
const wxString kPcidFiller(wxT("0000000000000000000000000000000000000000"));

// The character classes of the policy. The question mark stands twice in the
// symbols, as the service's own list has it; counting is by membership, so it
// counts once.
const wxString kLetters(wxT("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
const wxString kDigits(wxT("1234567890"));
const wxString kSymbols(wxT("!#$%&()=-~^|`@{[+;*:}]<,>.?/_\\'\"?"));

// Generous for any real requirement, small enough that no sum overflows.
constexpr long kPolicyNumberLimit = 999999999;

// Accepts an optional sign and one to nine ASCII digits, nothing else: "+12" gives 12 and "-3"
// gives -3, while an empty item, a lone "-" and " 8" are refused.
bool ReadPolicyNumber(const wxString& text, long& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.length() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Nine digits at most keep n within a 32-bit long, so this must come before the loop. Leading
    // zeros count too: "0000000008" has ten digits and is refused.
    if (i == text.length() || text.length() - i > 9) return false;
    long n = 0;
    for (; i < text.length(); ++i) {
        const wxUniChar c = text[i];
        if (c < '0' || c > '9') return false;
        n = n * 10 + (static_cast<long>(c.GetValue()) - '0');
    }
    value = negative ? -n : n;
    return n <= kPolicyNumberLimit;
}

// wxString holds code points here; the service counts UTF-16 code units.
long Utf16Length(const wxString& text)
{
    long n = 0;
    // A code point above 0xFFFF takes a surrogate pair in UTF-16, so "a" followed by an emoji such
    // as U+1F600 counts 3.
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        n += (*it).GetValue() > 0xFFFF ? 2 : 1;
    return n;
}

}  // namespace

FailureNotice::FailureNotice(wxString& errMsg, const wchar_t* unseen)
    : errMsg_(errMsg), unseen_(unseen), shownBefore_(Seams::MessageBoxesShown())
{
}

FailureNotice::~FailureNotice()
{
    // Text already in errMsg, or a box shown by any code since construction, counts as having told
    // the user. errMsg_ is a reference, so the caller's string must outlive this object.
    if (succeeded_ || !errMsg_.empty() || Seams::MessageBoxesShown() != shownBefore_) return;
    TV_TRACE("Error: the exchange failed and nothing told the user.");
    errMsg_ = unseen_;
}

bool FailureNotice::Succeed()
{
    succeeded_ = true;
    return true;
}

wxString ServiceReplyField(const picojson::value& reply, const wchar_t* key)
{
    return SafeGetWxStringFromJsonObject(reply, wxString(key));
}

wxString ServiceMessageText(const picojson::value& reply)
{
    return ServerMessageToText(ServiceReplyField(reply, L"m"), true);
}

wxString ServiceRefusalText(const picojson::value& reply)
{
    const wxString text = ServiceMessageText(reply);
    return text.empty() ? wxString(kRefusedWithoutTextMessage) : text;
}

bool PostServiceStep(const wxString& address, const wxString& body, picojson::value& reply,
                     wxString& errMsg, bool* reached)
{
    const wxString answer = ReqSve(address, body, false, reached);
    // errMsg is left as it was here and for a reply that is no object; a caller that needs a text
    // then relies on its own or on a FailureNotice.
    if (answer.empty()) return false;
    if (!ParseJson(answer, reply, errMsg)) return false;
    if (!reply.is<picojson::object>()) {
        TV_TRACE("Error: reply is not a JSON object.");
        return false;
    }
    return true;
}

bool PostAcceptedServiceStep(const wxString& address, const char* step, const wxString& body,
                             wxString& errMsg)
{
    // With null, a lost answer leaves the parser's text or nothing in errMsg.
    return PostChangingServiceStep(address, step, body, nullptr, errMsg);
}

bool PostChangingServiceStep(const wxString& address, const char* step, const wxString& body,
                             const wchar_t* mayHaveTakenEffect, wxString& errMsg)
{
    picojson::value reply;
    bool reached = false;
    if (!PostServiceStep(address, body, reply, errMsg, &reached)) {
        TV_TRACE("step %s: no readable answer, reached = %d", step, reached ? 1 : 0);
        // Replaces any parser text: once the request has arrived, that the change may have been
        // made matters more than why the answer was unreadable.
        if (reached && mayHaveTakenEffect) errMsg = mayHaveTakenEffect;
        return false;
    }
    const wxString r = ServiceReplyField(reply, L"r");
    TV_TRACE("step %s: r = %s", step, r);
    // Anything but "S" is a refusal, including a missing "r", which reads as empty, and "P", which
    // only RunIdentifyingStep answers with another post.
    if (r == wxT("S")) return true;
    errMsg = ServiceRefusalText(reply);
    return false;
}

bool RunIdentifyingStep(IdentifyingStep& step, WinIdRecord& kv, picojson::value& reply,
                        wxString& errMsg)
{
    for (int keyVersionAnswers = 0;;) {
        // Read again on each round, because the record depends on the key version that a "P"
        // answer has just replaced.
        if (!GetWinId(step.keyVersion, kv)) return false;
        const wxString body = step.body(kv, step.keyVersion);
        // Runs on repeated posts as well, after the body is built, and not at all when the PC
        // could not be read.
        if (step.beforePost) step.beforePost();
        TV_TRACE("step %s, keyVersion = %s", step.name, step.keyVersion);
        bool reached = false;
        if (!PostServiceStep(step.address, body, reply, errMsg, &reached)) {
            if (reached && step.mayHaveTakenEffect) errMsg = step.mayHaveTakenEffect;
            return false;
        }
        const wxString r = ServiceReplyField(reply, L"r");
        TV_TRACE("step %s: r = %s", step.name, r);
        if (r == wxT("P")) {
            // With a limit of 5, the first four "P" answers each lead to another post and the
            // fifth ends the step, so at most five posts are made.
            if (++keyVersionAnswers >= kMaxKeyVersionAnswers) {
                TV_TRACE("Error: the service asked for another key version %d times.", keyVersionAnswers);
                errMsg = step.loopMessage;
                return false;
            }
            // Written into the caller's step, which therefore holds the version last used once the
            // call returns.
            step.keyVersion = ServiceReplyField(reply, L"v");
            continue;
        }
        if (r != wxT("S")) {
            errMsg = ServiceRefusalText(reply);
            return false;
        }
        return true;
    }
}

bool DeriveStepKeys(const picojson::value& reply, const wxString& pcid2, wxString& key, wxString& iv,
                    wxString& errMsg)
{
    // Mid returns fewer characters near the end of a string; the padding keeps the window for
    // 24-39 at its full 16 when pcid2 is shorter than 40.
    const wxString windows = pcid2 + kPcidFiller;
    bool ok1 = false;
    bool ok2 = false;
    key = GetDecStr(ServiceReplyField(reply, L"k1"), windows.Mid(0, 16), windows.Mid(16, 16), &ok1);
    iv = GetDecStr(ServiceReplyField(reply, L"k2"), windows.Mid(8, 16), windows.Mid(24, 16), &ok2);
    if (ok1 && ok2 && !key.empty() && !iv.empty()) return true;
    TV_TRACE("Error: the step key material could not be deciphered.");
    // One of the two may have been deciphered; clearing both keeps a caller from going on with
    // half a pair.
    key.clear();
    iv.clear();
    errMsg = kKeyMaterialMessage;
    return false;
}

// Splits the deciphered text at commas and fills `policy` only after five items have been read, so
// a failure leaves it untouched. "8,16,1,1,0,7" gives minLength 8, maxLength 16, minLetters 1,
// minDigits 1 and minSymbols 0; the sixth item is ignored.
bool ReadPasswordPolicy(const wxString& chk, const wxString& key, const wxString& iv,
                        PasswordPolicy& policy)
{
    bool ok = false;
    const wxString text = GetDecStr(chk, key, iv, &ok);
    if (!ok) {
        TV_TRACE("Error: the password policy could not be deciphered.");
        return false;
    }
    long numbers[5] = {0, 0, 0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 5; ++i) {
        // An item that ran to the end of the text leaves start one past the length. For "8,16"
        // start goes 0, 2, 5, and 5 > 4 ends the loop with two items. For "8,16," start equals the
        // length, and the empty third item is refused as no number.
        if (start > text.length()) {
            TV_TRACE("Error: the password policy has %d items.", i);
            return false;
        }
        size_t comma = text.find(',', start);
        if (comma == wxString::npos) comma = text.length();
        if (!ReadPolicyNumber(text.substr(start, comma - start), numbers[i])) {
            TV_TRACE("Error: item %d of the password policy is not a decimal integer.", i + 1);
            return false;
        }
        start = comma + 1;
    }
    policy.minLength = numbers[0];
    policy.maxLength = numbers[1];
    policy.minLetters = numbers[2];
    policy.minDigits = numbers[3];
    policy.minSymbols = numbers[4];
    TV_TRACE("policy = %ld, %ld, %ld, %ld, %ld", policy.minLength, policy.maxLength, policy.minLetters,
             policy.minDigits, policy.minSymbols);
    return true;
}

// Checks length first, then letters, digits and symbols, and reports only the first miss. A limit
// of 0 or less is skipped, so a maxLength of 0 means no upper limit.
wxString CheckPasswordPolicy(const PasswordPolicy& policy, const wxString& newPassword)
{
    const long length = Utf16Length(newPassword);
    if (policy.minLength > 0 && length < policy.minLength)
        return wxString::Format(wxT("M:パスワードの長さは %d 文字以上必要です。"), static_cast<int>(policy.minLength));
    if (policy.maxLength > 0 && length > policy.maxLength)
        return wxString::Format(wxT("M:パスワードの長さは %d 文字以内です。"), static_cast<int>(policy.maxLength));
    // Each requirement on its own counts; a negative one must not cancel another.
    if (std::max(policy.minLetters, 0L) + std::max(policy.minDigits, 0L) + std::max(policy.minSymbols, 0L) == 0)
        return wxString();
    long letters = 0;
    long digits = 0;
    long symbols = 0;
    // A character outside the three lists, such as a kana or a space, adds to the length but to no
    // class.
    for (wxString::const_iterator it = newPassword.begin(); it != newPassword.end(); ++it) {
        if (kLetters.find(*it) != wxString::npos) ++letters;
        else if (kDigits.find(*it) != wxString::npos) ++digits;
        else if (kSymbols.find(*it) != wxString::npos) ++symbols;
    }
    if (policy.minLetters > 0 && letters < policy.minLetters)
        return wxString::Format(wxT("M:パスワードに、英字は %s 文字以上必要です。"), wxString::Format(wxT("%ld"), policy.minLetters));
    if (policy.minDigits > 0 && digits < policy.minDigits)
        return wxString::Format(wxT("M:パスワードに、数字は %s 文字以上必要です。"), wxString::Format(wxT("%ld"), policy.minDigits));
    if (policy.minSymbols > 0 && symbols < policy.minSymbols)
        return wxString::Format(wxT("M:パスワードに、記号は %s 文字以上必要です。"), wxString::Format(wxT("%ld"), policy.minSymbols));
    return wxString();
}

bool CheckNewPasswordAgainstScreenPolicy(const wxString& chk, const wxString& key, const wxString& iv,
                                         const wxString& newPassword, wxString& errMsg)
{
    PasswordPolicy policy;
    // An unreadable policy rejects the new password rather than letting it pass unchecked.
    if (!ReadPasswordPolicy(chk, key, iv, policy)) {
        errMsg = kPasswordPolicyUnreadableMessage;
        return false;
    }
    const wxString missed = CheckPasswordPolicy(policy, newPassword);
    if (missed.empty()) return true;
    errMsg = missed;
    return false;
}

const wchar_t* const kServicePathMessage =
    L"M:接続先 Tolvane サーバーから受け取ったアドレスが正しくないため、処理を続行できません。";

bool IsJoinableServicePath(const wxString& path)
{
    // The length tests come first so that neither index reaches past the end. "/" and "/a" pass
    // this part; "", "a" and "//a" do not.
    return path.length() >= 1 && path[0] == wxT('/') && (path.length() == 1 || path[1] != wxT('/')) &&
           !HoldsBlankOrControl(path);
}

bool JoinServiceAddress(const wxString& pageUrl, const wxString& path, wxString& address, wxString& errMsg)
{
    if (!IsJoinableServicePath(path)) {
        TV_TRACE("refused the service's path = %s", path);
        errMsg = kServicePathMessage;
        return false;
    }
    // Written only after the path has passed; on refusal `address` keeps its old value.
    address = LogonServerPart(pageUrl) + path;
    return true;
}

bool PrepareServiceScreen(wxWindow* parent, const wxString& pageUrl, const wxString& endpointPath,
                          const wxString& body, picojson::value& json, wxString& messageId,
                          wxString& message)
{
    wxString address;
    // Comes before the notice is made, as a refused path already leaves its own message.
    if (!JoinServiceAddress(pageUrl, endpointPath, address, message)) return false;
    TV_TRACE("address = %s, body = %s", address, body);
    // Must be made before the post, so that a box shown during the transfer counts as having told
    // the user. Standing outside the try block, it also covers the returns from the catch.
    FailureNotice notice(message);
    const wxString answer = ReqSve(address, body, false);
    if (answer.empty()) return false;
    try {
        if (!ParseJsonAndSendErrorMessage(parent, answer, json, messageId, message, false)) return false;
        // A refusal comes as a reply of the exchange rather than as a page: its
        // text is the service's, not a screen without parameters.
        const wxString r = ServiceReplyField(json, L"r");
        // Unlike in a posted step, an empty "r" is fine here: a screen's parameters need not carry
        // one.
        if (!r.empty() && r != wxT("S")) {
            TV_TRACE("screen refused: r = %s", r);
            message = ServiceRefusalText(json);
            return false;
        }
        return notice.Succeed();
    } catch (const std::exception& e) {
        // A reply that is no object carries no screen; the user is told, not left waiting.
        TV_TRACE("Error: %s", e.what());
        message = wxT("M:接続先 Tolvane サーバーからの応答を読み取れませんでした。");
        return false;
    }
}

}  // namespace Tolvane
