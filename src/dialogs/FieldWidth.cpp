#include "dialogs/FieldWidth.h"

#include "base/Scaling.h"
#include "base/Trace.h"

#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <memory>

namespace Tolvane {

void HoldTextWhenShown(wxTextCtrl* field, const wxString& sample)
{
    wxWindow* top = wxGetTopLevelParent(field);
    auto widened = std::make_shared<bool>(false);
    top->Bind(wxEVT_SHOW, [top, field, sample, widened](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown() || *widened) return;
        *widened = true;
        const wxSize needed = field->GetSizeFromTextSize(field->GetTextExtent(sample).x);
        const wxSize minimum = field->GetMinSize();
        if (needed.x <= minimum.x) return;
        TV_TRACE("width %d -> %d for \"%s\"", minimum.x, needed.x, sample);
        // The height stays as the window measured it: a minimum changes the
        // field's measures, and measured on the screen at 96 dpi a field gets
        // higher than its neighbours. Larger text is measured again anyway.
        const int height = minimum.y > 0 || IsTextScaled() ? minimum.y : field->GetBestSize().y;
        field->SetMinSize(wxSize(needed.x, height));
        top->Layout();
    });
}

}  // namespace Tolvane
