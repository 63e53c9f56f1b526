// Drives the real client binary as a user does: started as its own process
// with the test's environment, its windows found and typed into with xdotool
// on the test's display, its exit status read once it ends on its own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace Tolvane {
namespace Testing {

/// Runs a program to its end and returns what it printed on stdout; its wait
/// status goes to *status.
std::string RunTool(const std::vector<std::string>& argv, int* status = nullptr);

/// Runs xdotool with the arguments; a failure fails the test.
void Xdo(const std::vector<std::string>& args);

/// Waits (up to 30 s) until the file exists and returns its content.
std::string WaitForFile(const std::string& path);

/// Writes a recording browser into `folder`: a script that writes its
/// arguments, one a line, to `record` (atomically). Returns the script's path.
std::string WriteRecordingBrowser(const std::string& folder, const std::string& record);

/// The client started as a user starts it (TOLVANE_BIN_DIR/TolvaneStandaloneClient).
class ClientProcess {
public:
    ClientProcess();
    /// Ends the client with SIGTERM if it still runs.
    ~ClientProcess();
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    /// Visible top-level windows of the client.
    std::vector<std::string> Windows() const;
    /// Waits until the client shows a window that is not among `known`; empty
    /// when the client ended first or never shows one.
    std::string NewWindow(const std::vector<std::string>& known);
    /// Exit status once the client has ended on its own; -999 when it does not
    /// within a minute.
    int Wait();
    bool Running();

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int exitStatus_ = -999;
};

}  // namespace Testing
}  // namespace Tolvane
