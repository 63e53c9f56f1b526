// Enlarges windows laid out for 96 pixels per inch once, right after they are
// built, on a screen of higher density.
#pragma once

#include <wx/gdicmn.h>

class wxWindow;

namespace Tolvane {

/// Horizontal and vertical ratio for a screen density: 1.0 for 96 x 96,
/// otherwise density / 96 on each axis.
struct ScaleRatios {
    double horizontal = 0.0;
    double vertical = 0.0;
};
ScaleRatios ComputeScaleRatios(const wxSize& ppi);

/// The size a window of `size` gets with the ratios (each side truncated), or
/// `size` itself when either ratio is exactly 1.0.
wxSize ScaledSize(const wxSize& size, const ScaleRatios& ratios);

/// Where a window of `window` goes so that it lies inside `area`: moved back
/// over the edges it crosses, and no larger than the area.
wxRect FitInsideArea(const wxRect& window, const wxRect& area);

/// Scales the window's width and height; with setMinSize the new size is also
/// its minimum. A scaled top-level window stays inside its screen's work area.
bool ZoomWindowByPPI(wxWindow* window, bool setMinSize);
/// The same for the width only (its own ratio pair).
bool ZoomWindowWidthByPPI(wxWindow* window, bool setMinSize);

}  // namespace Tolvane
