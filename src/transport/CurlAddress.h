// The form an address takes when it is handed to libcurl. The ANSI code page
// cannot hold every character of an address: a letter converted to "?" would
// end the host there and send the request to another server than the one the
// user sees, the trace records and the browser opens. libcurl is therefore
// given the address in the form it reads alone: the host in its ASCII (IDNA)
// form and every other non-ASCII character percent-encoded as UTF-8, as a
// browser sends it. What cannot be put in that form is not fetched at all.
#pragma once

#include <wx/string.h>

#include <string>

namespace Tolvane {

enum class CurlAddressResult {
    Ok,
    Malformed,  ///< no address libcurl's parser can read
    UserInfo,   ///< a user name or password before the host ("user:pw@host")
    BadHost,    ///< a host name with no ASCII (IDNA) form
};

/// Whether the address names its scheme ("http://", "https://", any
/// "scheme://"). An address without one is fetched, and opened, as http.
bool HasAddressScheme(const wxString& address);

/// The address as libcurl is to fetch it, in `ascii`: "http://" in front when
/// it names no scheme, the host converted to its ASCII form, every non-ASCII
/// character after the host percent-encoded as UTF-8; ASCII as it stands.
/// Anything but Ok leaves `ascii` empty.
CurlAddressResult CurlAddressForm(const wxString& address, std::string& ascii);

}  // namespace Tolvane
