// What a trace record may show. Every record's message passes through here once it is
// formatted, so one list decides which values never leave the client in a record:
//
//  - values named in the trace ("userId = ...", "uname = ...", "jsessionid = ..."): a user ID is plain text
//    that goes to a cipher, a session id opens the user's session; the rest of the message
//    after such a name is hidden, so a value holding ", " or a line feed cannot slip out;
//  - parameters of addresses, wherever an address stands in a message: the session id
//    (";jsessionid="), the one-time request key ("reqkey="), the initial-setting number
//    ("n=") and the reissue link's token ("p="). The address stays readable, only the
//    parameter's value is hidden;
//  - the same secrets in JSON form, wherever a reply or page stands in a message
//    ("reqkey":"...", "jsessionid", user IDs and names, the number, the token);
//  - user information in an address ("http://user:pw@host/", also without the
//    scheme): everything before the "@" of the host.
#pragma once

#include <wx/string.h>

namespace Tolvane {

/// Stands where a hidden value was.
extern const wchar_t* const kTraceMask;

/// The message with every value above replaced by kTraceMask.
wxString MaskTraceMessage(const wxString& message);

}  // namespace Tolvane
