// Main for tests that drive real windows: a wx application on the display
// (Xvfb under scripts/test); the tests run inside it on the interface thread.
#include "support/GuiTestMain.h"

#include <wx/app.h>
#include <wx/image.h>

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv) { return Tolvane::Testing::RunGuiTests(new TestApp(), argc, argv); }
