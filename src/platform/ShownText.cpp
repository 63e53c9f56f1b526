#include "platform/ShownText.h"

namespace Tolvane {

namespace {

bool IsBidiFormatting(wxUniChar::value_type c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool NeedsEscape(wxUniChar::value_type c, bool keepLineBreaks)
{
    if (keepLineBreaks && (c == '\n' || c == '\r' || c == '\t')) return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF) || IsBidiFormatting(c);
}

// Appends `text` with its acting characters escaped until `out` holds `limit`
// characters; false when something of `text` was left out.
bool AppendVisible(wxString& out, const wxString& text, size_t limit, bool keepLineBreaks = true)
{
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        // Tested before each character, so a text of exactly `limit` characters passes whole,
        // while a last escape may overrun: with limit 200 and 199 held, U+202E adds six and makes
        // 205.
        if (out.length() >= limit) return false;
        const wxUniChar::value_type c = wxUniChar(*it).GetValue();
        if (!NeedsEscape(c, keepLineBreaks))
            out += *it;
        else if (c <= 0xFF)
            out += wxString::Format(wxT("\\x%02X"), static_cast<unsigned>(c));
        else
            out += wxString::Format(wxT("\\u%04X"), static_cast<unsigned>(c));
    }
    return true;
}

}  // namespace

wxString VisibleEscapes(const wxString& text)
{
    wxString out;
    out.reserve(text.length());
    // With npos as the limit the cut never happens, so the result can be ignored.
    AppendVisible(out, text, wxString::npos);
    return out;
}

wxString TextForMessageBox(const wxString& text)
{
    wxString out;
    if (!AppendVisible(out, text, kMaxShownCharacters)) out += wxString::FromUTF8("…");
    return out;
}

wxString TextForLabel(const wxString& text, size_t limit)
{
    wxString out;
    if (!AppendVisible(out, text, limit, false)) out += wxString::FromUTF8("…");
    return out;
}

}  // namespace Tolvane
