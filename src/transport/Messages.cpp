/*
 * Turns transfer results and message texts into modal boxes. The two transfer checks and the HTTP
 * status check build a text from a table row or a fixed sentence and pass it to
 * ShowTolvaneMessage, which picks title, icon and process ending from kKinds by the text's first
 * characters. The texts of the checks begin with no kind prefix of their own, so they appear as
 * plain warnings and the caller gets false back. AsPlainMessage reads the same kKinds, so a prefix
 * added there is covered for outside texts too.
 */
#include "transport/Messages.h"

#include "base/Trace.h"
#include "platform/Seams.h"
#include "transport/MessageTables.h"

#include <wx/defs.h>

namespace Tolvane {

namespace {

// One row of kKinds. Each non-null prefix must be exactly two characters, because
// ShowTolvaneMessage cuts off a fixed two.
struct MessageKind {
    const wchar_t* prefix;   // null for a text without a kind prefix
    const char* title;       // UTF-8
    long style;
    bool endsProcess;
};

// Tested in this order; the last row is for texts without a prefix.
const MessageKind kKinds[] = {
    {L"E:", "エラー", wxOK | wxICON_ERROR | wxCENTRE, true},
    {L"A:", "中断", wxOK | wxICON_ERROR | wxCENTRE, true},
    {L"M:", "メッセージ", wxOK | wxICON_INFORMATION | wxCENTRE, false},
    {L"I:", "情報", wxOK | wxICON_INFORMATION | wxCENTRE, false},
    {L"D:", "情報", wxOK | wxICON_INFORMATION | wxCENTRE, true},
    {L"W:", "メッセージ", wxOK | wxICON_EXCLAMATION | wxCENTRE, false},
    {nullptr, "メッセージ", wxOK | wxICON_EXCLAMATION | wxCENTRE, false},
};

const wchar_t* const kPlainPrefix = L"W:";

// `what` must be UTF-8. With "HTTPステータスコード" and 404 the last line reads "(HTTPステータスコード 404)".
wxString NotFoundText(const char* what, long code)
{
    return wxString::FromUTF8("接続先が見つかりません。URLが正しいことを確認してください。\n(") +
           wxString::FromUTF8(what) + wxString::Format(wxT(" %ld)"), code);
}

}  // namespace

bool ShowTolvaneMessage(const wxString& msg)
{
    TV_TRACE("msg = %s", msg);
    const MessageKind* kind = nullptr;
    for (const MessageKind& k : kKinds) {
        // The null prefix of the last row matches any text, an empty one included, so `kind` is
        // set when the loop ends.
        if (!k.prefix || msg.StartsWith(k.prefix)) {
            kind = &k;
            break;
        }
    }
    wxString text = kind->prefix ? msg.Mid(2) : msg;
    Seams::MessageBox(text, wxString::FromUTF8(kind->title), kind->style, nullptr);
    if (kind->endsProcess) {
        TV_TRACE("  ending the process with status -1");
        Seams::EndProcess(-1);
        return false;
    }
    return true;
}

wxString AsPlainMessage(const wxString& text)
{
    // A text that already starts with "W:" is prefixed as well: "W:abc" becomes "W:W:abc" and is
    // shown as "W:abc", with nothing lost.
    for (const MessageKind& k : kKinds) {
        if (k.prefix && text.StartsWith(k.prefix)) return kPlainPrefix + text;
    }
    return text;
}

bool CheckCurlResCodeAndShowMessage(CURLcode res)
{
    const int code = static_cast<int>(res);
    TV_TRACE("res = %d", code);
    const std::vector<TransferResultRow>& table = GetTransferResultTable();
    if (res == CURLE_OK) return true;

    wxString text;
    // Both codes mostly mean a mistyped address, which the user can mend.
    if (res == CURLE_UNSUPPORTED_PROTOCOL || res == CURLE_COULDNT_RESOLVE_HOST) {
        text = NotFoundText("CURLエラーコード", code);
    } else {
        const TransferResultRow* row = nullptr;
        for (const TransferResultRow& r : table) {
            if (r.code == code) {
                row = &r;
                break;
            }
        }
        // A code without a table row falls back to libcurl's own description.
        wxString explanation = row ? row->jpMsg2 : wxString::FromUTF8(curl_easy_strerror(res));
        text = wxString::FromUTF8("CURLエラーコード ") + wxString::Format(wxT("%d\n"), code) + explanation;
    }
    ShowTolvaneMessage(text);
    return false;
}

const char* const kReplyTooLargeMessage =
    "接続先 Tolvane サーバーからの応答が大きすぎるため、処理を中断しました。";
const char* const kPageTooLargeMessage = "接続先からの応答が大きすぎるため、処理を中断しました。";

bool CheckCollectedTransferAndShowMessage(CURLcode res, const char* tooLarge)
{
    // Only the write error is taken out here; CURLE_OK and the other codes go on to the general
    // check.
    if (res != CURLE_WRITE_ERROR) return CheckCurlResCodeAndShowMessage(res);
    TV_TRACE("res = %d: the answer passed the size the client takes", static_cast<int>(res));
    ShowTolvaneMessage(wxString::FromUTF8(tooLarge));
    return false;
}

bool CheckHttpCodeAndShowMessage(long httpCode)
{
    TV_TRACE("httpCode = %ld", httpCode);
    const std::vector<HttpStatusRow>& table = GetHttpStatusTable();
    if (httpCode >= 200 && httpCode <= 299) return true;
    // Tested before the table, so 404 gets the advice to check the address and not a table text.
    if (httpCode == 404) {
        ShowTolvaneMessage(NotFoundText("HTTPステータスコード", httpCode));
        return false;
    }
    for (const HttpStatusRow& r : table) {
        if (r.code == httpCode) {
            ShowTolvaneMessage(wxString::FromUTF8("HTTPステータスコード ") +
                               wxString::Format(wxT("%d - "), r.code) + r.jpMsg);
            return false;
        }
    }
    TV_TRACE("  no explanation for this status");
    return false;
}

}  // namespace Tolvane
