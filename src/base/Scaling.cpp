#include "base/Scaling.h"

#include "base/Trace.h"
#include "platform/Platform.h"

#include <wx/display.h>
#include <wx/window.h>

#include <algorithm>
#include <memory>

namespace Tolvane {

namespace {

void EnsureRatios(ScaleRatios& r)
{
    if (r.horizontal != 0.0 || r.vertical != 0.0) return;
    r = ComputeScaleRatios(Platform::ScreenPPI());
}

// Scaling keeps the top-left corner where centring at the design size put
// it, so a tall dialog would grow past the bottom of the screen (its buttons
// out of reach at 1.5 times on a 1024-pixel screen).
void KeepInsideWorkArea(wxWindow* window)
{
    if (!window->IsTopLevel()) return;
    int display = wxDisplay::GetFromWindow(window);
    if (display == wxNOT_FOUND) display = 0;
    const wxRect area = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
    const wxRect now = window->GetRect();
    const wxRect fitted = FitInsideArea(now, area);
    if (fitted == now) return;
    TV_TRACE("kept inside the work area: %d,%d %d x %d -> %d,%d %d x %d", now.x, now.y, now.width, now.height,
             fitted.x, fitted.y, fitted.width, fitted.height);
    window->SetSize(fitted);
}

void RefreshBestSizes(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren()) {
        child->InvalidateBestSize();
        RefreshBestSizes(child);
    }
}

// GTK measures a control for larger text only once it is on the screen: the
// sizes taken while the window was built follow 96 dpi, and fields get too
// low for their text. Measured again at the first showing, they fit.
void MeasureAgainWhenShown(wxWindow* window)
{
    auto measured = std::make_shared<bool>(false);
    window->Bind(wxEVT_SHOW, [window, measured](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown() || *measured) return;
        *measured = true;
        RefreshBestSizes(window);
        window->Layout();
    });
}

}  // namespace

wxRect FitInsideArea(const wxRect& window, const wxRect& area)
{
    wxRect r = window;
    r.width = std::min(r.width, area.width);
    r.height = std::min(r.height, area.height);
    r.x = std::max(area.x, std::min(r.x, area.x + area.width - r.width));
    r.y = std::max(area.y, std::min(r.y, area.y + area.height - r.height));
    return r;
}

ScaleRatios ComputeScaleRatios(const wxSize& ppi)
{
    ScaleRatios r;
    if (ppi.x == 96 && ppi.y == 96) {
        r.horizontal = 1.0;
        r.vertical = 1.0;
    } else {
        r.horizontal = ppi.x / 96.0;
        r.vertical = ppi.y / 96.0;
        TV_TRACE("Unknown PPI [ppi:%d,%d]", ppi.x, ppi.y);
    }
    return r;
}

wxSize ScaledSize(const wxSize& size, const ScaleRatios& r)
{
    if (r.horizontal == 1.0 || r.vertical == 1.0) return size;
    return wxSize(static_cast<int>(size.x * r.horizontal), static_cast<int>(size.y * r.vertical));
}

bool ZoomWindowByPPI(wxWindow* window, bool setMinSize)
{
    static ScaleRatios ratios;
    EnsureRatios(ratios);
    if (ratios.horizontal == 1.0 || ratios.vertical == 1.0) return true;
    wxSize now = window->GetSize();
    wxSize scaled = ScaledSize(now, ratios);
    TV_TRACE("size = %d x %d -> %d x %d", now.x, now.y, scaled.x, scaled.y);
    window->SetSize(scaled);
    if (setMinSize) window->SetMinSize(scaled);
    KeepInsideWorkArea(window);
    if (window->IsTopLevel()) MeasureAgainWhenShown(window);
    return true;
}

bool ZoomWindowWidthByPPI(wxWindow* window, bool setMinSize)
{
    static ScaleRatios ratios;
    EnsureRatios(ratios);
    if (ratios.horizontal == 1.0 || ratios.vertical == 1.0) return true;
    wxSize now = window->GetSize();
    wxSize scaled(ScaledSize(now, ratios).x, now.y);
    TV_TRACE("width = %d -> %d", now.x, scaled.x);
    window->SetSize(scaled);
    if (setMinSize) window->SetMinSize(scaled);
    KeepInsideWorkArea(window);
    return true;
}

}  // namespace Tolvane
