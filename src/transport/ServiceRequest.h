// Form posts to the service and the text encodings their bodies and answers use.
#pragma once

#include <wx/string.h>

#include <string>

namespace Tolvane {

/// Posts `postData` to `url` and returns the reply (ANSI-decoded, then
/// percent-decoded when `decode`). Empty on failure; transfer and HTTP failures
/// have then been shown already. `reached` (when given) becomes true when the
/// request went out to the peer, whatever came back: a request that changes
/// something may then have taken effect even without an answer. Both requests
/// take at most kMaxReplyBytes of reply; a longer one ends as a failed transfer.
wxString ReqSve(const wxString& url, const wxString& postData, bool decode, bool* reached = nullptr);

/// Posts `postData` to `url`; the reply body is read as UTF-8 (invalid UTF-8
/// gives empty) and percent-decoded when `decode`. True on success; on a failed
/// transfer or rejected status `reply` is emptied and the result is false.
/// Without an HTTP handle it returns false and leaves `reply` alone.
/// `reached` as for ReqSve.
bool ReqSve2(const wxString& url, const wxString& postData, bool decode, wxString& reply,
             bool* reached = nullptr);

/// Percent-encodes the text's ANSI bytes: letters, digits and "-._~" stay,
/// every other byte becomes "%xx" (lower-case hex); a space becomes "%20".
wxString UrlEncode(const wxString& text);

/// Undoes percent-encoding ("+" is a space) and reads the bytes strictly as
/// UTF-8; bytes that are not valid UTF-8 give the empty text.
wxString UrlDecode(const wxString& text);

/// Percent-encodes the UTF-8 bytes of every non-ASCII character and leaves
/// ASCII (including "%" and "+") as it is, so a JSON parser sees ASCII only.
wxString MyJsonEncode(const wxString& text);

/// Undoes MyJsonEncode: each run of "%xx" that spells one whole UTF-8
/// character outside ASCII becomes that character. Everything else stays as it
/// is: a "%" that starts no such run, and "+".
wxString MyJsonDecode(const wxString& text);

/// What follows the first ";jsessionid=" in the text, or empty.
wxString GetJsessionId(const wxString& text);

/// A message of the service made ready to show: percent-decoded when `decode`,
/// "<br />" and "<br/>" turned into line feeds, and kept from naming a message
/// kind of the client's own (AsPlainMessage).
wxString ServerMessageToText(const wxString& text, bool decode);

/// Bytes read strictly as UTF-8 (no overlong forms, surrogates or values past
/// U+10FFFF); anything else gives the empty text.
wxString Utf8BytesToText(const std::string& bytes);

}  // namespace Tolvane
