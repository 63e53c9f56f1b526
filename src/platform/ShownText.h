// Outside text (service messages, addresses, file contents) as the user or a
// terminal is shown it. A control or bidirectional formatting character would
// act instead of being seen: a NUL ends a GTK label, ESC drives a terminal,
// U+202E turns the rest of a line around.
#pragma once

#include <wx/string.h>

#include <cstddef>

namespace Tolvane {

/// About how many characters of a text a message box shows; more could only
/// be scrolled past, and laying out a megabyte freezes the window for a minute.
constexpr size_t kMaxShownCharacters = 2000;

/// The text with every character that would act rather than show written as a
/// visible escape: C0 and C1 controls other than line feed, carriage return and
/// tab, DEL, lone surrogates ("\x1B", "\x7F", "\x85", "\uD800") and the
/// bidirectional formatting characters ("\u202E").
wxString VisibleEscapes(const wxString& text);

/// VisibleEscapes, cut after about kMaxShownCharacters characters with "…" at
/// the end when something was left out. For every text a message box shows.
wxString TextForMessageBox(const wxString& text);

/// About how many characters of a name from outside a label shows (a user's
/// display name): a few hundred at most, however much was sent.
constexpr size_t kMaxShownNameCharacters = 200;

/// An outside text for a one-line label: the escapes of VisibleEscapes, line
/// breaks and tabs written as escapes too ("\x0A"), cut after about `limit`
/// characters with "…" at the end when something was left out.
wxString TextForLabel(const wxString& text, size_t limit = kMaxShownNameCharacters);

}  // namespace Tolvane
