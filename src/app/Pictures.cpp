#include "app/Pictures.h"

#include "base/Resources.h"
#include "base/Trace.h"

#include <wx/image.h>
#include <wx/settings.h>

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

// The menu picture is dark grey strokes made for a light button; on a dark
// theme's button they all but vanish, so there it is drawn light instead.
wxBitmap ForTheTheme(Picture picture, const wxBitmap& bitmap)
{
    if (picture != Picture::Menu || !wxSystemSettings::GetAppearance().IsUsingDarkBackground()) return bitmap;
    wxImage image = bitmap.ConvertToImage();
    const int pixels = image.GetWidth() * image.GetHeight();
    unsigned char* rgb = image.GetData();
    for (int i = 0; i < pixels * 3; ++i) rgb[i] = static_cast<unsigned char>(255 - rgb[i]);
    return wxBitmap(image);
}

}  // namespace

const wxBitmap& GetPicture(Picture picture)
{
    // Only the interface thread draws, so the cache needs no lock.
    static wxBitmap* cache[kPictureCount] = {};
    wxBitmap*& slot = cache[static_cast<int>(picture)];
    if (slot == nullptr) {
        TV_TRACE("decode %s", ResourceName(picture));
        // Kept for the whole process: the toolkit may still draw them while it shuts down.
        slot = new wxBitmap(ForTheTheme(picture, LoadResourceBitmap(ResourceName(picture))));
    }
    return *slot;
}

}  // namespace Tolvane
