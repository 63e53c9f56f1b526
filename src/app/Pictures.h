// The main window's pictures, decoded from the embedded PNG data once, on
// first use, into process-wide bitmaps.
#pragma once

#include <wx/bitmap.h>

namespace Tolvane {

enum class Picture {
    ItemFavorite,   // 13 x 13 yellow star: list item of a favourite
    ItemHistory,    // 13 x 13 clock face: list item of a recently used address
    StarOutline,    // 17 x 17 "res_star_d.png": box text is no favourite
    StarFilled,     // 17 x 17 filled star: box text is a favourite
    Go,             // 17 x 17 "res_go.png"
    Menu,           // 17 x 17 "res_menu.png"
    About,          // 64 x 64 picture of the About box
};

/// The bitmap of a picture; decoded on the first call, the same object afterwards.
const wxBitmap& GetPicture(Picture picture);

}  // namespace Tolvane
