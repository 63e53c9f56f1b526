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

// JSON members whose value is never shown, wherever JSON stands in a message
// (a reply quoted by the parser's error text, a page traced whole): the request
// key, the session id, user IDs and names, the initial-setting number, the
// reissue link's token and the logon's own ids.
const wchar_t* const kHiddenJsonMembers[] = {L"reqkey", L"jsessionid", L"userId", L"userid", L"uid",
                                             L"uname", L"u", L"id", L"n", L"p"};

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

// A JSON member named `name` at `at` ("name": or, inside a quoted text,
// \"name\":): the index where its value starts and the quote that opened the
// name, or false.
bool JsonMemberAt(const wxString& text, size_t at, const wxString& name, size_t& valueAt, wxString& quote)
{
    quote = text.compare(at, 2, wxT("\\\"")) == 0 ? wxString(wxT("\\\"")) : wxString(wxT("\""));
    if (text.compare(at, quote.length(), quote) != 0) return false;
    size_t i = at + quote.length();
    if (text.compare(i, name.length(), name) != 0) return false;
    i += name.length();
    if (text.compare(i, quote.length(), quote) != 0) return false;
    i += quote.length();
    while (i < text.length() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.length() || text[i] != ':') return false;
    ++i;
    while (i < text.length() && (text[i] == ' ' || text[i] == '\t')) ++i;
    valueAt = i;
    return true;
}

// The end of a JSON value at `at`: after its closing quote for a text (the
// message's end when it was cut off), else at the next separator.
size_t JsonValueEnd(const wxString& text, size_t at, const wxString& quote, bool& quoted)
{
    const size_t n = text.length();
    quoted = text.compare(at, quote.length(), quote) == 0;
    if (!quoted) {
        static const wxString kEnds(wxT(",}] \t\r\n\\"));
        size_t end = at;
        while (end < n && kEnds.find(text[end]) == wxString::npos) ++end;
        return end;
    }
    size_t i = at + quote.length();
    while (i < n) {
        if (quote.length() == 1 && text[i] == '\\') {
            i += 2;
            continue;
        }
        if (text.compare(i, quote.length(), quote) == 0) return i;
        ++i;
    }
    return n;
}

// Where what may be user information ends at `at`: the last "@" before the
// address's host ends (at "/", "?", "#", a blank or a quote), or npos. Without
// a scheme only a run of ASCII counts as an address: a sentence that names "@"
// is none.
size_t UserInfoEnd(const wxString& text, size_t at, bool asciiOnly)
{
    static const wxString kHostEnds(wxT("/?#\\ \t\r\n\"'<>,;()[]{}|"));
    size_t last = wxString::npos;
    for (size_t i = at; i < text.length() && kHostEnds.find(text[i]) == wxString::npos; ++i) {
        if (asciiOnly && text[i].GetValue() > 0x7E) return wxString::npos;
        if (text[i] == '@') last = i;
    }
    return last;
}

// The start of an address without a scheme: the message's start, or after a
// blank, a quote or an equals sign.
bool TokenStartsAt(const wxString& text, size_t at)
{
    static const wxString kBefore(wxT(" \t\r\n\"'="));
    return at == 0 || kBefore.find(text[at - 1]) != wxString::npos;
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
        if (hidden) continue;
        if (message[i] == '"' || message[i] == '\\') {
            for (const wchar_t* name : kHiddenJsonMembers) {
                size_t valueAt = 0;
                wxString quote;
                if (!JsonMemberAt(message, i, name, valueAt, quote)) continue;
                bool quoted = false;
                const size_t end = JsonValueEnd(message, valueAt, quote, quoted);
                out += message.Mid(i, valueAt - i);
                if (quoted) out += quote;
                out += kTraceMask;
                i = end;
                hidden = true;
                break;
            }
            if (hidden) continue;
        }
        // User information in an address ("http://user:pw@host/", or
        // "user:pw@host/" typed without a scheme) never stands in a record.
        const bool afterScheme = message.compare(i, 3, wxT("://")) == 0;
        if (afterScheme || TokenStartsAt(message, i)) {
            const size_t from = afterScheme ? i + 3 : i;
            const size_t at = UserInfoEnd(message, from, !afterScheme);
            if (at != wxString::npos && at > from) {
                out += message.Mid(i, from - i) + kTraceMask;
                i = at;
                continue;
            }
            if (afterScheme) {
                out += message.Mid(i, 3);
                i += 3;
                continue;
            }
        }
        out += message[i++];
    }
    return out;
}

}  // namespace Tolvane
