// Pictures and the icon held in the program (res/, embedded at build time).
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

#include <cstddef>

namespace Tolvane {

/// The embedded bytes of a resource by file name ("res_go.png"); false when unknown.
bool GetResourceData(const char* name, const unsigned char** data, std::size_t* size);

/// Registers the readers of the formats the built-in pictures come in (PNG, GIF).
void AddPictureReaders();

/// Decodes an embedded PNG or GIF. An unknown name gives an invalid bitmap.
wxBitmap LoadResourceBitmap(const char* name);

/// The application icon "AppIcon" (64 x 64).
wxIcon LoadAppIcon();

}  // namespace Tolvane
