/*
 * Finds pieces of markup by substring search instead of parsing it, and turns the source text of
 * an attribute value into the value itself. A caller goes from the outside in: locate a tag, cut
 * it out of the page, locate the attribute value inside that cut, then decode it. Results come
 * back through reference parameters that are written only on success, so after a false they still
 * hold what the caller put there. Decoding is one pass from left to right in which two readers
 * report how many characters they consumed.
 */
#include "exchanges/TagHelpers.h"

#include "base/Trace.h"

namespace Tolvane {

bool FindTagPositionById(const wxString& src, const wxString& id, size_t start, size_t& retStart,
                         size_t& retLength)
{
    TV_TRACE("id = %s, start = %zu", id, start);
    if (src.empty() || id.empty()) return false;

    // Pages write the id with either quote, and sometimes only as bare text.
    size_t found = src.find(wxT("id=\"") + id + wxT("\""));
    if (found == wxString::npos) found = src.find(wxT("id='") + id + wxT("'"));
    if (found == wxString::npos) found = src.find(id);
    if (found == wxString::npos) return false;

    const size_t open = src.rfind(wxT('<'), found);
    if (open == wxString::npos) return false;
    const size_t close = src.find(wxT('>'), found);
    if (close == wxString::npos) return false;

    retStart = open;
    retLength = close - open + 1;
    TV_TRACE("retStart = %zu, retLength = %zu", retStart, retLength);
    return true;
}

bool FindTagPositionByName(const wxString& src, const wxString& name, size_t start,
                           size_t& retStart, size_t& retLength)
{
    TV_TRACE("name = %s, start = %zu", name, start);
    if (src.empty() || name.empty()) return false;

    // The space after the name keeps a search for "a" from stopping at "<abbr ".
    const size_t open = src.find(wxT("<") + name + wxT(" "), start);
    if (open == wxString::npos) return false;
    const size_t close = src.find(wxT('>'), open);
    if (close == wxString::npos) return false;

    retStart = open;
    retLength = close - open + 1;
    TV_TRACE("retStart = %zu, retLength = %zu", retStart, retLength);
    return true;
}

bool FindAttributeValuePosition(const wxString& srcTag, const wxString& name, size_t& retStart,
                                size_t& retLength)
{
    TV_TRACE("name = %s", name);
    if (srcTag.empty() || name.empty()) return false;

    const size_t at = srcTag.find(name + wxT("="));
    if (at == wxString::npos) return false;
    const size_t v = at + name.length() + 1;

    // Unquoted is assumed first and corrected when a quote follows the "=". In <a href="/p"> the
    // name is found at 3, so v is 8; a quote stands there, first becomes 9, the closing quote is
    // at 11 and the length is 2.
    size_t first = v;
    wxChar closer = wxT(' ');
    if (v < srcTag.length() && (srcTag[v] == wxT('"') || srcTag[v] == wxT('\''))) {
        closer = srcTag[v];
        first = v + 1;
    }
    const size_t end = srcTag.find(closer, first);
    if (end == wxString::npos) return false;

    retStart = first;
    retLength = end - first;
    TV_TRACE("retStart = %zu, retLength = %zu", retStart, retLength);
    return true;
}

bool GetUrlServerEndPosition(const wxString& url, size_t& sep)
{
    TV_TRACE("url = %s", url);
    if (url.empty()) return false;
    // A bare path has no server part, yet this counts as success with 0. Callers that need a real
    // server part must also test sep > 0, as BuildHandOverUrl does.
    if (url[0] == wxT('/')) {
        sep = 0;
        return true;
    }
    const size_t slashes = url.find(wxT("//"));
    if (slashes == wxString::npos) return false;
    // The search starts behind the "//" so that neither of its slashes is taken for the one that
    // ends the host.
    const size_t slash = url.find(wxT('/'), slashes + 2);
    if (slash == wxString::npos) return false;
    sep = slash + 1;
    TV_TRACE("sep = %zu", sep);
    return true;
}

}  // namespace Tolvane

namespace Tolvane {

namespace {

// The named references that escapers write in attribute values: the five of
// XML, the no-break space and the ASCII punctuation HTML names (what a URL or a
// Base64 text can hold).
struct NamedReference {
    // Written without "&" and ";". The comparison is case-sensitive: "Tab" is known, "tab" is not.
    const wchar_t* name;
    wxChar character;
};
// A name longer than the seven letters of "NewLine" also needs a larger distance limit in
// ReadNamedReference, or it would never be looked up.
const NamedReference kNamedReferences[] = {
    {L"amp", L'&'},    {L"lt", L'<'},      {L"gt", L'>'},      {L"quot", L'"'},    {L"apos", L'\''},
    {L"nbsp", 0xA0},   {L"sol", L'/'},     {L"equals", L'='},  {L"plus", L'+'},    {L"colon", L':'},
    {L"quest", L'?'},  {L"num", L'#'},     {L"percnt", L'%'},  {L"semi", L';'},    {L"comma", L','},
    {L"period", L'.'}, {L"lowbar", L'_'},  {L"excl", L'!'},    {L"lpar", L'('},    {L"rpar", L')'},
    {L"ast", L'*'},    {L"dollar", L'$'},  {L"commat", L'@'},  {L"tilde", L'~'},   {L"hyphen", L'-'},
    {L"bsol", L'\\'},  {L"lsqb", L'['},    {L"rsqb", L']'},    {L"lcub", L'{'},    {L"rcub", L'}'},
    {L"verbar", L'|'}, {L"grave", L'`'},   {L"Hat", L'^'},     {L"Tab", L'\t'},    {L"NewLine", L'\n'},
};

int DigitValue(wxChar c, int base)
{
    int v = -1;
    if (c >= wxT('0') && c <= wxT('9')) v = c - wxT('0');
    else if (c >= wxT('a') && c <= wxT('f')) v = c - wxT('a') + 10;
    else if (c >= wxT('A') && c <= wxT('F')) v = c - wxT('A') + 10;
    // A digit too large for the base ends the number like any other character: "a" gives 10 in
    // base 16 and -1 in base 10.
    return v < base ? v : -1;
}

// A numeric reference at `amp` ("&#N;" or "&#xH;", the ";" optional as
// browsers read it). Returns the characters consumed, 0 when it is none.
size_t ReadNumericReference(const wxString& text, size_t amp, wxString& out)
{
    size_t i = amp + 2;
    int base = 10;
    if (i < text.length() && (text[i] == wxT('x') || text[i] == wxT('X'))) {
        base = 16;
        ++i;
    }
    // Taken after the optional "x", so "&#x;" counts as having no digits, just like "&#;".
    const size_t digitsStart = i;
    unsigned long value = 0;
    for (; i < text.length(); ++i) {
        const int d = DigitValue(text[i], base);
        if (d < 0) break;
        // Past the last code point the value only has to stay out of range.
        if (value <= 0x10FFFF) value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(d);
    }
    // Nothing has been added to out yet, so the caller can still copy the "&" as plain text.
    if (i == digitsStart) return 0;
    if (i < text.length() && text[i] == wxT(';')) ++i;
    // What a browser puts in place of a reference to no character.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    out += wxUniChar(static_cast<wxUint32>(value));
    // For "&#43;" at 0 the digits start at 2, the ";" is at 4 and i ends at 5: five characters
    // consumed, one "+" added.
    return i - amp;
}

// Looks up the text between "&" and the next ";" and follows the same contract as
// ReadNumericReference: 0 means out is untouched. Here the ";" is required.
size_t ReadNamedReference(const wxString& text, size_t amp, wxString& out)
{
    const size_t semicolon = text.find(wxT(';'), amp + 1);
    // The longest name in the table is short; a far ";" belongs to something else.
    if (semicolon == wxString::npos || semicolon - amp > 8) return 0;
    const wxString name = text.Mid(amp + 1, semicolon - amp - 1);
    for (const NamedReference& r : kNamedReferences) {
        if (name == r.name) {
            out += r.character;
            return semicolon - amp + 1;
        }
    }
    return 0;
}

}  // namespace

// Decoded characters go to a separate string and are not read again, so each reference is decoded
// once: "&amp;lt;" becomes "&lt;", not "<".
wxString DecodeHtmlCharacterReferences(const wxString& text)
{
    if (text.find(wxT('&')) == wxString::npos) return text;
    wxString out;
    out.reserve(text.length());
    for (size_t i = 0; i < text.length();) {
        if (text[i] != wxT('&')) {
            out += text[i++];
            continue;
        }
        size_t used = 0;
        if (i + 1 < text.length() && text[i + 1] == wxT('#'))
            used = ReadNumericReference(text, i, out);
        else
            used = ReadNamedReference(text, i, out);
        // Only the "&" is copied; the characters after it go through the loop normally, so a real
        // reference further on is still found.
        if (used == 0) {
            out += text[i++];
            continue;
        }
        i += used;
    }
    TV_TRACE("decoded = %s", out);
    return out;
}

}  // namespace Tolvane
