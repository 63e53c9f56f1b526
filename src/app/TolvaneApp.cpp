// Application entry: registers the image readers and shows the main window.
#include "app/GuardedApp.h"
#include "app/TvMainUrlFrame.h"
#include "base/Trace.h"

#include <wx/app.h>
#include <wx/image.h>

namespace Tolvane {

// GuardedApp reports an exception that escapes an event handler and keeps the window.
class TolvaneApp : public GuardedApp {
public:
    bool OnInit() override
    {
        TV_TRACE("OnInit");
        wxInitAllImageHandlers();
        auto* frame = new TvMainUrlFrame(nullptr);
        frame->Show();
        return true;
    }
};

}  // namespace Tolvane

wxIMPLEMENT_APP(Tolvane::TolvaneApp);
