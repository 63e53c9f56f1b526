#include "base/TraceMask.h"

namespace Tolvane {

const wchar_t* const kTraceMask = L"***";

namespace {

// Trace names ("name = value") whose value is never shown; "uname" is the user ID a
// registration page greets.
const wchar_t* const kHiddenNames[] = {L"userId", L"uname", L"jsessionid", L"reqkey"};

// Address parameters whose value is never shown, and what may stand right before each
// name: the separators of a query (or of a form body, which may also start a value), or
// the ";" of a path parameter.
struct HiddenParameter {
    const wchar_t* name;
    const wchar_t* before;
};
const HiddenParameter kHiddenParameters[] = {
    {L"jsessionid", L";"},
    {L"reqkey", L"?&; "},
    {L"n", L"?&; "},
    {L"p", L"?&; "},
};

// Where a parameter's value ends: at the next separator of an address, a blank or a quote.
bool EndsValue(wxUniChar c)
{
    static const wxString kEnds(wxT("&;?#/ \t\r\n\"'<>,()[]{}"));
    return kEnds.find(c) != wxString::npos;
}

// True when `text` holds `name` at `at` as a whole word preceded by one of `before` (or at
// the start) and followed by `follow`.
bool NameAt(const wxString& text, size_t at, const wxString& name, const wxString& before,
            const wxString& follow)
{
    if (text.compare(at, name.length(), name) != 0) return false;
    if (at > 0 && before.find(text[at - 1]) == wxString::npos) return false;
    return text.compare(at + name.length(), follow.length(), follow) == 0;
}

}  // namespace

wxString MaskTraceMessage(const wxString& message)
{
    wxString out;
    out.reserve(message.length());
    const size_t n = message.length();
    for (size_t i = 0; i < n;) {
        bool hidden = false;
        for (const wchar_t* name : kHiddenNames) {
            const wxString word(name);
            // A name of the trace stands at the start, after a blank or after a record's dot.
            if (NameAt(message, i, word, wxT(" .,"), wxT(" = "))) {
                out += word + wxT(" = ") + kTraceMask;
                return out;
            }
        }
        for (const HiddenParameter& p : kHiddenParameters) {
            const wxString word(p.name);
            if (!NameAt(message, i, word, p.before, wxT("="))) continue;
            size_t end = i + word.length() + 1;
            while (end < n && !EndsValue(message[end])) ++end;
            out += word + wxT("=");
            if (end > i + word.length() + 1) out += kTraceMask;
            i = end;
            hidden = true;
            break;
        }
        if (!hidden) out += message[i++];
    }
    return out;
}

}  // namespace Tolvane
