#include "base/Resources.h"

#include "base/Trace.h"

#include <wx/imaggif.h>
#include <wx/image.h>
#include <wx/imagpng.h>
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

void AddPictureReaders()
{
    // Only the formats of the pictures built in: the other readers wx has
    // (TIFF, JPEG, ...) would each be set up, and their libraries touched, at
    // every start for pictures the client never reads.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    if (wxImage::FindHandler(wxBITMAP_TYPE_GIF) == nullptr) wxImage::AddHandler(new wxGIFHandler);
}

wxBitmap LoadResourceBitmap(const char* name)
{
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    if (!GetResourceData(name, &data, &size)) {
        TV_TRACE("unknown resource %s", TraceText(name));
        return wxBitmap();
    }
    AddPictureReaders();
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
