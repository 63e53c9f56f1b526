// Application entry: registers the image readers and shows the main window.
#include "app/TvMainUrlFrame.h"
#include "base/Trace.h"
#include "platform/Platform.h"

#include <wx/app.h>
#include <wx/image.h>

namespace Tolvane {

class TolvaneApp : public wxApp {
public:
    bool OnInit() override
    {
        TV_TRACE("OnInit");
        wxInitAllImageHandlers();
        Platform::UseJapaneseLabels();
        auto* frame = new TvMainUrlFrame(nullptr);
        frame->Show();
        return true;
    }
};

}  // namespace Tolvane

wxIMPLEMENT_APP(Tolvane::TolvaneApp);
