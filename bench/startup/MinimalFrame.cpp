// The yardstick for the start-up benchmark: the least a wxWidgets program does
// to show a frame of the main window's size.
#include <wx/app.h>
#include <wx/frame.h>

class MinimalFrameApp : public wxApp {
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("Minimal Frame"), wxDefaultPosition, wxSize(581, 75));
        frame->Centre();
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(MinimalFrameApp);
