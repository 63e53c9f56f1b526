// Result messages: every failure that reaches the user goes through here.
//
// A message is one text whose first two characters may name its kind:
//   "E:" error, "A:" abort  -> error box, then the process ends with status -1
//   "M:" message, "I:" information -> information box, the caller goes on
//   "D:" done -> information box, then the process ends with status -1
//   "W:" warning -> the rest of the text in a warning box titled "メッセージ"
//          (what an outside text that looks like it has a kind gets, see AsPlainMessage)
//   anything else -> the whole text in a warning box titled "メッセージ"
// so that exchanges and dialogs can hand one string up the call chain and the
// last receiver shows it without knowing where it came from.
#pragma once

#include <curl/curl.h>
#include <wx/string.h>

namespace Tolvane {

/// Shows one modal message box (no parent, default position) as the kind
/// prefix of `msg` says, with the prefix removed. For "E:", "A:" and "D:" the
/// process then ends with status -1 through Seams::EndProcess and the call does
/// not return; only when a test has replaced that seam does it come back, with
/// false. Returns true otherwise.
bool ShowTolvaneMessage(const wxString& msg);

/// An outside text (a message of the service or of a page) made safe to hand
/// to ShowTolvaneMessage: it carries no kind, so one that happens to begin
/// with "E:" or "D:" is shown whole as a warning and never ends the process.
/// Such a text gets the prefix "W:" (a warning, removed before display);
/// any other text comes back unchanged.
wxString AsPlainMessage(const wxString& text);

/// Result check after a transfer: true for CURLE_OK and nothing shown;
/// otherwise shows a Japanese explanation of the code as a warning and returns
/// false.
bool CheckCurlResCodeAndShowMessage(CURLcode res);

/// Shown when a reply of the service passes the size the client takes.
extern const char* const kReplyTooLargeMessage;
/// Shown when a page passes the size the client takes.
extern const char* const kPageTooLargeMessage;

/// The result check for a transfer whose answer is collected in memory up to a
/// limit: there a write error only means that the answer passed the limit,
/// which is told with `tooLarge` (UTF-8) instead of libcurl's words about a
/// local file. Any other code as CheckCurlResCodeAndShowMessage.
bool CheckCollectedTransferAndShowMessage(CURLcode res, const char* tooLarge);

/// Status check after a transfer: true for 200 to 299 and nothing shown;
/// otherwise false, with a Japanese explanation shown where the status is known
/// (an unknown status, 0 included, gives false silently).
bool CheckHttpCodeAndShowMessage(long httpCode);

}  // namespace Tolvane
