#include "dialogs/SingleLineInput.h"

#include "base/Trace.h"

#include <wx/textentry.h>
#include <wx/window.h>

#include <algorithm>
#include <memory>

namespace Tolvane {

namespace {

const wxChar* const kLineBreaks = wxT("\r\n");

bool IsLineBreak(wxUniChar c) { return c == wxT('\r') || c == wxT('\n'); }

wxString CutAtFirstLineBreak(const wxString& text)
{
    const size_t at = text.find_first_of(kLineBreaks);
    return at == wxString::npos ? text : text.Left(at);
}

}  // namespace

wxString CutInsertedLineBreak(const wxString& before, const wxString& after)
{
    if (after.find_first_of(kLineBreaks) == wxString::npos) return after;
    // The change is what lies between the parts both texts share at their start and end.
    const size_t shorter = std::min(before.length(), after.length());
    size_t prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    size_t suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.length() - 1 - suffix] == after[after.length() - 1 - suffix])
        ++suffix;
    const wxString inserted = after.Mid(prefix, after.length() - prefix - suffix);
    const wxString result = after.Left(prefix) + CutAtFirstLineBreak(inserted) + after.Right(suffix);
    return CutAtFirstLineBreak(result);
}

wxString LineBreaksToSeparators(const wxString& text, wxChar separator)
{
    wxString out;
    bool pendingBreak = false;
    for (wxUniChar c : text) {
        if (IsLineBreak(c)) {
            pendingBreak = true;
            continue;
        }
        if (pendingBreak && !out.empty() && out.Last() != separator && c != separator) out += separator;
        pendingBreak = false;
        out += c;
    }
    return out;
}

void KeepSingleLine(wxTextEntry* entry, wxWindow* window)
{
    auto last = std::make_shared<wxString>(entry->GetValue());
    // A text set by the program reports no change; by the time the user acts
    // again the event loop has been idle, and the field's text is known.
    window->Bind(wxEVT_IDLE, [entry, last](wxIdleEvent& event) {
        event.Skip();
        const wxString now = entry->GetValue();
        if (now.find_first_of(kLineBreaks) == wxString::npos) *last = now;
    });
    // Bound after the owner's handlers, so it runs before them.
    window->Bind(wxEVT_TEXT, [entry, last](wxCommandEvent& event) {
        event.Skip();
        const wxString now = entry->GetValue();
        if (now.find_first_of(kLineBreaks) == wxString::npos) {
            *last = now;
            return;
        }
        const wxString cut = CutInsertedLineBreak(*last, now);
        TV_TRACE("line break cut: %d -> %d characters", static_cast<int>(now.length()),
                 static_cast<int>(cut.length()));
        // The caret stays where the kept part of the insertion ends.
        size_t caret = 0;
        while (caret < cut.length() && caret < now.length() && cut[caret] == now[caret]) ++caret;
        *last = cut;
        entry->ChangeValue(cut);
        entry->SetInsertionPoint(static_cast<long>(caret));
    });
}

}  // namespace Tolvane
