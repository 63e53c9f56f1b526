// Filling the drop-down list of a picture combo box, bounded to what the
// toolkit's pop-up can show, through wx's own interface.
#pragma once

#include <wx/bitmap.h>
#include <wx/bmpcbox.h>

#include <vector>

namespace Tolvane {

/// One group of list items that share a picture.
struct ComboGroup {
    const std::vector<wxString>* texts;
    wxBitmap picture;
};

/// Most items a box's list takes. GTK lays its pop-up out as one window at
/// full height, and X windows end at 32767 pixels: a pop-up of a few thousand
/// items never appears or ends the program with an X error.
constexpr size_t kMaxComboItems = 500;

/// Replaces every item of the box's list with the groups' texts, in order, each
/// with its group's picture, up to kMaxComboItems (the rest are left out), and
/// empties the box text as Clear does (the caller puts it back). Returns the
/// number of items listed.
int FillPictureComboBox(wxBitmapComboBox* box, const std::vector<ComboGroup>& groups);

}  // namespace Tolvane
