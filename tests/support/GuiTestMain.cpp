/*
 * Runs all GoogleTest cases between wxWidgets start-up and clean-up, without entering the
 * application's main loop.
 */
#include "support/GuiTestMain.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>

namespace Tolvane {
namespace Testing {

int RunGuiTests(wxApp* app, int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Must come before wxEntryStart, which would otherwise create an application object itself.
    wxApp::SetInstance(app);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the GUI (no display?)\n");
        return 2;
    }
    if (!wxTheApp->CallOnInit()) return 2;
    const int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}

}  // namespace Testing
}  // namespace Tolvane
