// The body of a main for tests that drive real windows, for a test program
// that brings its own application object.
#pragma once

class wxApp;

namespace Tolvane {
namespace Testing {

/// Makes `app` the application, starts the GUI on the display, runs every
/// test inside it and cleans up; the program's exit status (2: no display).
int RunGuiTests(wxApp* app, int argc, char** argv);

}  // namespace Testing
}  // namespace Tolvane
