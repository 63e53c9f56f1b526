#include "base/Scaling.h"

#include "base/Trace.h"
#include "platform/Platform.h"

#include <wx/window.h>

namespace Tolvane {

namespace {

void EnsureRatios(ScaleRatios& r)
{
    if (r.horizontal != 0.0 || r.vertical != 0.0) return;
    r = ComputeScaleRatios(Platform::ScreenPPI());
}

}  // namespace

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
    return true;
}

}  // namespace Tolvane
