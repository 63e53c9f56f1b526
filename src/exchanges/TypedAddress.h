// An address the user typed, picked from the list or gave on the command line,
// before anything is fetched from it, and when it is opened in the browser.
// People type addresses without "http://"; they also paste addresses too long
// for the box, with a user name and password in them, or with invisible
// characters that make one address look like another.
#pragma once

#include <wx/string.h>

#include <cstddef>

namespace Tolvane {

/// Most characters of an address the address box takes. A longer one is
/// refused, never cut and used.
constexpr size_t kMaxTypedAddressLength = 2000;

/// What the user is told of an address longer than kMaxTypedAddressLength.
wxString TooLongAddressMessage();

/// Why the typed `address` is not fetched, as the message to show (a warning),
/// or empty when it may be fetched: longer than kMaxTypedAddressLength; holding
/// a blank, control or format character; a user name or password before the
/// host; a host name without an ASCII form; not readable as an address.
wxString CheckTypedAddress(const wxString& address);

/// A typed address as it is fetched, handed over and opened in the browser:
/// "http://" in front when it names no scheme (what libcurl and the toolkit's
/// browser launcher assume), else the address as typed. The history keeps the
/// address as typed.
wxString TypedAddressWithScheme(const wxString& address);

}  // namespace Tolvane
