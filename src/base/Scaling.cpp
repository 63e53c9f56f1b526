#include "base/Scaling.h"

#include "base/Trace.h"
#include "platform/Platform.h"

#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>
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

// The ratio pair of ZoomWindowByPPI, computed on first use.
const ScaleRatios& WindowRatios()
{
    static ScaleRatios ratios;
    EnsureRatios(ratios);
    return ratios;
}

// What the window's content needs, with the sizes GTK gives its controls now.
void FitToContentNow(wxTopLevelWindow* window)
{
    wxSizer* sizer = window->GetSizer();
    if (sizer == nullptr) return;
    // GTK measures a control for larger text only once it is on the screen:
    // the sizes taken while the window was built follow 96 dpi, and fields get
    // too low for their text. At 96 dpi the first measures hold.
    const bool measuredAgain = IsTextScaled();
    if (measuredAgain) RefreshBestSizes(window);
    const wxSize needs = sizer->GetMinSize();
    const wxSize client = window->GetClientSize();
    // Client sizes, not outer ones: under Wayland wxGTK counts the title bar
    // and the shadow GTK draws itself inside an outer size. A window without a
    // resizable border keeps the size it is given: GTK would shrink it to a minimum.
    if (window->HasFlag(wxRESIZE_BORDER)) window->SetMinClientSize(needs);
    if (client.x >= needs.x && client.y >= needs.y) {
        if (measuredAgain) window->Layout();
        return;
    }
    const wxSize grown(std::max(client.x, needs.x), std::max(client.y, needs.y));
    TV_TRACE("content %d x %d: client %d x %d -> %d x %d", needs.x, needs.y, client.x, client.y, grown.x, grown.y);
    const wxPoint centre = window->GetPosition() + window->GetSize() / 2;
    window->SetClientSize(grown);
    window->Move(centre - window->GetSize() / 2);
    KeepInsideWorkArea(window);
    window->Layout();
}

// GTK follows the Tab order wx gives a window only from wx's first idle time
// after the window was built; until then GTK goes by the controls' places,
// and keys pressed at once (a screen reader's user, a fast typist, a busy
// machine) reached other controls: a login button instead of a link. The
// idle work of the window and of every window in it, done now.
void TakeTabOrderNow(wxWindow* window)
{
    window->OnInternalIdle();
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel()) TakeTabOrderNow(child);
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

bool IsTextScaled()
{
    const ScaleRatios& ratios = WindowRatios();
    return ratios.horizontal != 1.0 && ratios.vertical != 1.0;
}

void KeepContentWhole(wxTopLevelWindow* window)
{
    auto fitted = std::make_shared<bool>(false);
    window->Bind(wxEVT_SHOW, [window, fitted](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown() || *fitted) return;
        *fitted = true;
        FitToContentNow(window);
        TakeTabOrderNow(window);
    });
    // wxGTK keeps a minimum as an outer size, converted with the decorations
    // it knew when it was set; those are learnt only once the window is on
    // the screen (a window manager's frame, Wayland's header bar and shadow),
    // and the minimum client area shrinks by them. Set again when it differs.
    window->Bind(wxEVT_SIZE, [window, fitted](wxSizeEvent& event) {
        event.Skip();
        wxSizer* sizer = window->GetSizer();
        if (!*fitted || sizer == nullptr || !window->HasFlag(wxRESIZE_BORDER)) return;
        const wxSize needs = sizer->GetMinSize();
        if (window->GetMinClientSize() == needs) return;
        TV_TRACE("minimum client size %d x %d -> %d x %d", window->GetMinClientSize().x,
                 window->GetMinClientSize().y, needs.x, needs.y);
        window->SetMinClientSize(needs);
    });
}

bool ZoomWindowByPPI(wxWindow* window, bool setMinSize)
{
    const ScaleRatios& ratios = WindowRatios();
    if (ratios.horizontal == 1.0 || ratios.vertical == 1.0) return true;
    // A top-level window's design size is its client area: the decorations
    // (a title bar, or under Wayland a header bar and shadow GTK draws
    // itself) keep their own size.
    const bool topLevel = window->IsTopLevel();
    wxSize now = topLevel ? window->GetClientSize() : window->GetSize();
    wxSize scaled = ScaledSize(now, ratios);
    TV_TRACE("size = %d x %d -> %d x %d", now.x, now.y, scaled.x, scaled.y);
    if (topLevel) {
        window->SetClientSize(scaled);
        if (setMinSize) window->SetMinClientSize(scaled);
    } else {
        window->SetSize(scaled);
        if (setMinSize) window->SetMinSize(scaled);
    }
    KeepInsideWorkArea(window);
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
    // The height keeps the minimum it had: a text box measured before it is on
    // the screen is too low for larger text, and measured again it fits.
    if (setMinSize) window->SetMinSize(wxSize(scaled.x, window->GetMinSize().y));
    KeepInsideWorkArea(window);
    return true;
}

}  // namespace Tolvane
