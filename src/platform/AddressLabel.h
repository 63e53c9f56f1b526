// A label that shows an address for the user to open by hand.
#pragma once

class wxStaticText;

namespace Tolvane {
namespace Platform {

/// Lets `label` show its text (an address) wrapped between any two characters
/// within `width` pixels, with no hyphen added where a line breaks after a
/// letter (GTK adds one, and the user would copy it), and be selected for
/// copying. Returns the height the wrapped text takes, in pixels.
int PrepareAddressLabel(wxStaticText* label, int width);

}  // namespace Platform
}  // namespace Tolvane
