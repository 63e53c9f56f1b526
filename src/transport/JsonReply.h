// Reading the service's JSON answers and pages, and the getters every exchange
// and dialog uses on them.
//
// Reply envelope of the form posts: "r" result ("S" success, "P" repeat with
// the key version in "v", anything else a refusal), "v", "m" (percent-encoded
// message). Pages and prepared replies carry "messageid", "message" and
// "exe_ver" as their error part.
#pragma once

#include <picojson.h>
#include <wx/string.h>

#include <functional>
#include <string_view>

class wxWindow;

namespace Tolvane {

/// Text of the error raised by ParseJsonAndSendErrorMessage for a page that is
/// valid JSON but not an object (a std::runtime_error).
constexpr const char* kJsonNotObjectError =
    "\"type mismatch! call is<type>() before get<type>()\" && is<object>()";

/// The version gate the reply check runs on a page's "exe_ver" text: true when
/// the page may be used; when it refuses, it has filled `messageId` and
/// `message`. It may ask the user, with boxes owned by `parent`.
using VersionGate = std::function<bool(const wxString& exeVer, wxWindow* parent, wxString& messageId,
                                       wxString& message)>;

/// Sets the version gate, once when the application starts (tests set their
/// own). Without one, a page asked to pass the gate passes it.
void SetVersionGate(VersionGate gate);

/// What the user is told of a reply or page that is no readable JSON. It
/// quotes nothing of it: a reply holds the request key and the session id.
/// The parser's own text (at most 200 characters of the line) goes to the trace.
extern const wchar_t* const kUnreadableReplyMessage;

/// Parses `jsonStr` (as ANSI bytes) into `v`. False for an empty text ("JSON
/// error : jsonStr was empty.", `v` untouched) or a syntax error
/// (kUnreadableReplyMessage).
/// Objects and arrays nested more than 100 deep and numbers outside the double
/// range are syntax errors; bytes after the first complete value are ignored. `errMsg` is left alone on success. Whether `v` is
/// an object is the caller's test.
bool ParseJson(const wxString& jsonStr, picojson::value& v, wxString& errMsg);

/// Reads a service page or prepared reply: parses MyJsonEncode(page) into `v`
/// (on a syntax error `message` = kUnreadableReplyMessage, false). Throws
/// std::runtime_error(kJsonNotObjectError) when the page is not an object. A
/// non-empty "messageid" goes into `messageId`, the UrlDecode of "message" into
/// `message`, and the result is false. With `checkVersion` the page's "exe_ver"
/// must then pass the version gate (SetVersionGate), which may ask the user
/// (boxes owned by `parent`) and fills `messageId`/`message` with one of its
/// own identifiers when it refuses. True when the page may be used.
bool ParseJsonAndSendErrorMessage(wxWindow* parent, const wxString& page, picojson::value& v,
                                  wxString& messageId, wxString& message, bool checkVersion);
/// The same for a page held as UTF-8 bytes (the transition's first response):
/// read without a wide copy of the page, so a large page costs little more
/// than its bytes and its parsed value.
bool ParseUtf8JsonAndSendErrorMessage(wxWindow* parent, std::string_view utf8Page, picojson::value& v,
                                      wxString& messageId, wxString& message, bool checkVersion);

/// A member as text: a string's bytes from the ANSI code page, "true"/"false"
/// for a boolean, a number as "%.0f" when whole, else "%f". Missing, null,
/// array or object give the empty text.
wxString SafeGetWxStringFromJsonObject(const picojson::object& obj, const wxString& key);
/// The same on a value; a value that is not an object gives the empty text.
wxString SafeGetWxStringFromJsonObject(const picojson::value& obj, const wxString& key);

/// A member as boolean: a boolean's value, a string is true exactly when it is
/// "true", anything else (or missing) gives `defaultValue`.
bool SafeGetBoolFromJsonObject(const picojson::object& obj, const wxString& key, bool defaultValue);
bool SafeGetBoolFromJsonObject(const picojson::value& obj, const wxString& key, bool defaultValue);

/// A member as integer: a number truncated toward zero (clamped to the int
/// range), anything else (or missing) gives `defaultValue`.
int SafeGetIntFromJsonObject(const picojson::object& obj, const wxString& key, int defaultValue);
int SafeGetIntFromJsonObject(const picojson::value& obj, const wxString& key, int defaultValue);

}  // namespace Tolvane
