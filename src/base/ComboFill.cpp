/*
 * Totals the groups' texts, caps that total, then clears the box and appends until the total is
 * reached.
 */
#include "base/ComboFill.h"

#include "base/Trace.h"

namespace Tolvane {

int FillPictureComboBox(wxBitmapComboBox* box, const std::vector<ComboGroup>& groups)
{
    size_t total = 0;
    for (const ComboGroup& group : groups) total += group.texts->size();
    if (total > kMaxComboItems) {
        TV_TRACE("%d items, the first %d listed", static_cast<int>(total), static_cast<int>(kMaxComboItems));
        total = kMaxComboItems;
    }
    box->Clear();
    size_t listed = 0;
    // The cap runs across groups: of groups with 300 and 400 texts, the second lists only its
    // first 200.
    for (const ComboGroup& group : groups)
        for (size_t i = 0; i < group.texts->size() && listed < total; ++i, ++listed)
            box->Append((*group.texts)[i], group.picture);
    return static_cast<int>(total);
}

}  // namespace Tolvane
