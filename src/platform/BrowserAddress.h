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
/// https:// address (scheme in any case) with a host and no user information,
/// as libcurl's URL parser reads it, holding no blank, control or format character.
/// Such an address never begins with "-".
bool IsBrowserAddress(const wxString& address);

}  // namespace Tolvane
