// Main for tests that drive real windows: a wx application on the display
// (Xvfb under scripts/test); the tests run inside it on the interface thread.
#include "support/GuiTestMain.h"

#include "base/Resources.h"

#include <wx/app.h>

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override
    {
        // The picture readers the client registers, and no others.
        Tolvane::AddPictureReaders();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv) { return Tolvane::Testing::RunGuiTests(new TestApp(), argc, argv); }
