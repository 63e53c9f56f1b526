#include "app/Pictures.h"

#include "base/Resources.h"
#include "base/Trace.h"

namespace Tolvane {

namespace {

const char* ResourceName(Picture picture)
{
    switch (picture) {
        case Picture::ItemFavorite: return "res_item_star.png";
        case Picture::ItemHistory: return "res_item_clock.png";
        case Picture::StarOutline: return "res_star_d.png";
        case Picture::StarFilled: return "res_star_on.png";
        case Picture::Go: return "res_go.png";
        case Picture::Menu: return "res_menu.png";
        case Picture::About: return "res_about.png";
    }
    return "";
}

constexpr int kPictureCount = static_cast<int>(Picture::About) + 1;

}  // namespace

const wxBitmap& GetPicture(Picture picture)
{
    // Only the interface thread draws, so the cache needs no lock.
    static wxBitmap* cache[kPictureCount] = {};
    wxBitmap*& slot = cache[static_cast<int>(picture)];
    if (slot == nullptr) {
        TV_TRACE("decode %s", ResourceName(picture));
        // Kept for the whole process: the toolkit may still draw them while it shuts down.
        slot = new wxBitmap(LoadResourceBitmap(ResourceName(picture)));
    }
    return *slot;
}

}  // namespace Tolvane
