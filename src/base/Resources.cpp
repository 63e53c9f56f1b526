#include "base/Resources.h"

#include "base/Trace.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include <cstring>

// Generated from res/ by the build.
namespace TolvaneRes {
struct Entry {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};
extern const Entry kEntries[];
extern const std::size_t kEntryCount;
}  // namespace TolvaneRes

namespace Tolvane {

bool GetResourceData(const char* name, const unsigned char** data, std::size_t* size)
{
    for (std::size_t i = 0; i < TolvaneRes::kEntryCount; ++i) {
        if (std::strcmp(TolvaneRes::kEntries[i].name, name) == 0) {
            *data = TolvaneRes::kEntries[i].data;
            *size = TolvaneRes::kEntries[i].size;
            return true;
        }
    }
    return false;
}

wxBitmap LoadResourceBitmap(const char* name)
{
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    if (!GetResourceData(name, &data, &size)) {
        TV_TRACE("unknown resource %s", TraceText(name));
        return wxBitmap();
    }
    if (wxImage::GetHandlers().GetCount() < 2) wxInitAllImageHandlers();
    wxMemoryInputStream in(data, size);
    wxImage image(in, wxBITMAP_TYPE_ANY);
    if (!image.IsOk()) return wxBitmap();
    return wxBitmap(image);
}

wxIcon LoadAppIcon()
{
    wxIcon icon;
    icon.CopyFromBitmap(LoadResourceBitmap("AppIcon.png"));
    return icon;
}

}  // namespace Tolvane
