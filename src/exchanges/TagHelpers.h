// Small text functions that find tags, attribute values and the server part of
// an address in page texts and addresses. Plain, case-sensitive searches; all
// positions and lengths are character indexes into the text given.
#pragma once

#include <wx/string.h>

#include <cstddef>

namespace Tolvane {

/// Finds the tag that carries `id`: first id="<id>", then id='<id>', then the bare
/// id text. On success retStart/retLength delimit the tag from its "<" to its ">"
/// (the last "<" before and the first ">" after the found text). `start` is
/// accepted for symmetry with FindTagPositionByName; the search begins at 0.
bool FindTagPositionById(const wxString& src, const wxString& id, size_t start, size_t& retStart,
                         size_t& retLength);

/// Finds the first tag "<name " (the name followed by exactly one space) at or
/// after `start`; retStart/retLength delimit it up to its first ">".
bool FindTagPositionByName(const wxString& src, const wxString& name, size_t start,
                           size_t& retStart, size_t& retLength);

/// Finds the value of the attribute written name=value in a tag (no spaces around
/// "="): quoted with " or ', or unquoted up to the next space. retStart/retLength
/// delimit the value without its quotes.
bool FindAttributeValuePosition(const wxString& srcTag, const wxString& name, size_t& retStart,
                                size_t& retLength);

/// The value of an attribute as a browser reads it from its source text:
/// character references ("&amp;", "&quot;", "&#43;", "&#x2F;" ...) become the
/// characters they stand for. A reference that is not one (an unknown name, no
/// digits) stays as written; a text without "&" is returned unchanged.
wxString DecodeHtmlCharacterReferences(const wxString& text);

/// Index just after the slash that ends the scheme-and-host part of an address
/// ("http://h/p" -> 9), 0 for an address beginning with "/". False for an empty
/// address, one without "//", or scheme and host without a following slash.
bool GetUrlServerEndPosition(const wxString& url, size_t& sep);

}  // namespace Tolvane
