// Line breaks in the client's text fields. A single-line field on GTK keeps a
// pasted line feed, and a line break written into the settings file splits
// its line, so everything after it is lost at the next start. Single-line
// fields therefore take a paste as a single-line field on Windows does (cut at
// its first line break); the multi-line exceptions box reads line breaks as
// separators.
#pragma once

#include <wx/string.h>

class wxTextEntry;
class wxWindow;

namespace Tolvane {

/// The text `after` of a single-line field, given its text `before` the last
/// change, with what that change inserted cut at its first line break. Any line
/// break left elsewhere cuts the whole text there. Text without one is returned as it is.
wxString CutInsertedLineBreak(const wxString& before, const wxString& after);

/// Multi-line text as one list: each run of line breaks becomes `separator`,
/// except at either end and next to a separator already there.
wxString LineBreaksToSeparators(const wxString& text, wxChar separator);

/// Keeps the field (`entry`, the text part of `window`) free of line breaks,
/// however they arrive (typing, paste, drop). Handlers the window's owner bound
/// earlier see the text already cut.
void KeepSingleLine(wxTextEntry* entry, wxWindow* window);

}  // namespace Tolvane
