// Application entry: reads the command line, registers the picture readers and
// shows the main window.
#include "app/CommandLine.h"
#include "app/GuardedApp.h"
#include "app/TvMainUrlFrame.h"
#include "base/Resources.h"
#include "base/Settings.h"
#include "base/Trace.h"
#include "dialogs/TvDownloadDialogs.h"
#include "platform/Platform.h"

#include <wx/app.h>
#include <wx/image.h>

#include <cstdio>

namespace Tolvane {

namespace {
// The address given on the command line (UTF-8), empty for none.
std::string g_startAddress;
}  // namespace

// GuardedApp reports an exception that escapes an event handler and keeps the window.
class TolvaneApp : public GuardedApp {
public:
    bool OnInit() override
    {
        TV_TRACE("OnInit");
        AddPictureReaders();
        // wx's catalogue waits for the first dialog: the main window shows
        // none of wx's texts.
        Platform::UseJapaneseLabels(true);
        // While the main window is built, which takes the toolkit's theme and
        // widgets a while, the font configuration and the settings file are
        // read beside it (after the language settings above: no thread may
        // run while the environment or the locale change).
        Platform::PrepareFontsAside();
        ReadTvProgSettingsAside();
        InstallVersionCheck();
        auto* frame = new TvMainUrlFrame(nullptr);
        frame->Show();
        if (!g_startAddress.empty()) {
            // Once the window is up, as if the user had typed the address and sent it.
            const wxString address = wxString::FromUTF8(g_startAddress.c_str());
            frame->CallAfter([frame, address] { frame->SendAddress(address); });
        }
        return true;
    }

    // Our windows are Japanese whatever the desktop's language, so they run
    // left to right. Asked by the first window, wx would otherwise build its
    // table of some 800 languages to look the locale's direction up in it.
    wxLayoutDirection GetLayoutDirection() const override { return wxLayout_LeftToRight; }
};

}  // namespace Tolvane

wxIMPLEMENT_APP_NO_MAIN(Tolvane::TolvaneApp);

int main(int argc, char** argv)
{
    // --help and --version answer without a window, so they work without a display.
    const Tolvane::CommandLineRequest request =
        Tolvane::ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    using Action = Tolvane::CommandLineRequest::Action;
    if (request.action == Action::Answer) {
        std::fputs(request.text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (request.action == Action::Refuse) {
        std::fputs(request.text.c_str(), stderr);
        return 2;
    }
    Tolvane::g_startAddress = request.address;
    return wxEntry(argc, argv);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build only. The client ends through exit() while the
// libraries still hold what they set up for the life of the process, and the
// leak check's suppressions name those libraries' functions: the stacks it
// records must reach them through libraries built without frame pointers,
// which the quick unwinder stops at.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
#endif
