// Enlarges windows laid out for 96 pixels per inch once, right after they are
// built, on a screen of higher density.
#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;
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

/// Scales the window's width and height (a top-level window's client area);
/// with setMinSize the new size is also its minimum. A scaled top-level window
/// stays inside its screen's work area.
bool ZoomWindowByPPI(wxWindow* window, bool setMinSize);
/// The same for the width only (its own ratio pair); the minimum height stays.
bool ZoomWindowWidthByPPI(wxWindow* window, bool setMinSize);

/// Whether the screen's text is denser than the 96 dpi the layouts were drawn
/// for (ZoomWindowByPPI scales).
bool IsTextScaled();

/// Keeps a top-level window laid out by a sizer whole from its first showing
/// on. Then, with the controls as construction and preparation left them
/// (measured again where text is scaled), what the content needs becomes the
/// minimum client size, and a smaller client area grows to it around its
/// centre, staying inside the work area; and the Tab order is the window's
/// from the first key on. Call it from the layout's
/// constructor, before anything else reacts to the showing: handlers bound
/// later run first, so theirs change the controls before the fit.
void KeepContentWhole(wxTopLevelWindow* window);

}  // namespace Tolvane
