// Application entry: registers the image readers and shows the main window.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>

namespace Tolvane {

class TolvaneApp : public wxApp {
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("Tolvane Windows Client"));
        frame->Show();
        return true;
    }
};

}  // namespace Tolvane

wxIMPLEMENT_APP(Tolvane::TolvaneApp);
