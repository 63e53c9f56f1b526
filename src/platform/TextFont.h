// What GTK's text boxes are given to draw their text with, read from the
// desktop's settings the way GTK reads them: the font the main window's text
// is loaded in ahead of time (PrepareFontsAside).
#pragma once

#include <string>

namespace Tolvane {
namespace Platform {

struct TextFontRecipe {
    std::string fontName = "Sans 10";  // a Pango font description
    double resolution = 96.0;          // dots per inch of the text
    // cairo's font options (cairo_antialias_t and the rest); GTK leaves all
    // but the hint metrics, which it turns on, to cairo's defaults.
    int antialias = 0;
    int subpixelOrder = 0;
    int hintStyle = 0;
    int hintMetrics = 2;  // CAIRO_HINT_METRICS_ON
};

/// The desktop's text settings as GTK will apply them to a text box.
/// GTK's own defaults where GDK is not loaded or has no screen.
TextFontRecipe ReadTextFontRecipe();

}  // namespace Platform
}  // namespace Tolvane
