// Which addresses may reach a browser. A browser's command line takes options
// as well as addresses (some of them run programs), and a desktop opener hands
// any scheme to whatever program claims it, so an address from a page or a
// service is vetted here before it goes anywhere near one.
#pragma once

#include <wx/string.h>

namespace Tolvane {

/// Whether the text holds a blank (ASCII or Unicode white space, no-break and
/// zero-width spaces), a control character or a format character (the
/// bidirectional marks, embeddings, overrides and isolates among them).
bool HoldsBlankOrControl(const wxString& text);

/// Whether `address` may be handed to a browser: an absolute http:// or
/// https:// address (scheme in any case, one to three slashes) whose host is a
/// name of letters, digits, "-._~" and non-ASCII characters or a bracketed
/// IPv6 address, with a port of 65535 at most and no user information, holding
/// no blank, control or format character. Such an address never begins with "-".
bool IsBrowserAddress(const wxString& address);

}  // namespace Tolvane
