// Drives the real client binary under the test display as a user would:
// xdotool for keys, mouse and windows, the client as its own process, and
// tolvane-trace beside it to read what the client reported.
#pragma once

#include "support/TestSupport.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace Tolvane {
namespace Testing {

/// A program or file of the build's program folder (TOLVANE_BIN_DIR), by name.
std::string BinFile(const std::string& name);

/// Runs a program to its end and returns what it printed on stdout.
std::string RunTool(const std::vector<std::string>& argv, int* status = nullptr);

/// One xdotool command; fails the test when xdotool fails.
void Xdo(const std::vector<std::string>& args);

/// Clicks the shown control of process `pid` whose accessible name is `name`
/// in its middle, found where the accessibility tree puts it on the screen
/// (as a user's eye finds it, whatever the fonts and theme make of the
/// layout). Needs the buses tests/gui/keyboard/with-accessibility-bus.sh
/// starts; fails the test when no such control shows.
void ClickControl(pid_t pid, const std::string& name);

/// The content of a file once it exists (waits up to 30 s); empty when it never appears.
std::string WaitForFile(const std::string& path);

/// Writes a recording browser into `folder`: a script that writes its
/// arguments, one a line, to `record` (atomically). Returns the script's path.
std::string WriteRecordingBrowser(const std::string& folder, const std::string& record);

/// The client started as a user starts it, with the test's environment.
class ClientProcess {
public:
    /// Started with `args` after the program name (none: as from a desktop menu).
    /// A `launcher` (a command line that ends by running the program it is
    /// given last, in the same process) comes before it: a shell that sets a
    /// limit, a new mount namespace.
    explicit ClientProcess(const std::vector<std::string>& args = {},
                           const std::vector<std::string>& launcher = {});
    /// The process id (the launcher's, which becomes the client).
    pid_t pid() const { return pid_; }
    ~ClientProcess();
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;
    /// Visible top-level windows of the client.
    std::vector<std::string> Windows() const;
    /// Waits until the client shows a window not among `known`; empty when the
    /// client ended first or never shows one.
    std::string NewWindow(const std::vector<std::string>& known);
    /// Exit status once the client has ended on its own; -999 when it does not.
    int Wait();
    bool Running();

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int exitStatus_ = -999;
};

/// tolvane-trace on the test's XDG_RUNTIME_DIR, printing into a file.
class TraceViewerProcess {
public:
    TraceViewerProcess();
    ~TraceViewerProcess();
    TraceViewerProcess(const TraceViewerProcess&) = delete;
    TraceViewerProcess& operator=(const TraceViewerProcess&) = delete;
    /// Everything printed so far.
    std::string Output() const;
    /// Waits (up to 10 s) until the output holds `text`; true when it does.
    bool WaitFor(const std::string& text) const;

private:
    TempDir dir_;
    std::string out_;
    pid_t pid_ = -1;
};

}  // namespace Testing
}  // namespace Tolvane
