// Child processes: run a program, capture what it prints.
#pragma once

#include <string>
#include <vector>

namespace Tolvane {
namespace Platform {

/// How a child's output is collected.
enum class OutputCapture {
    StdoutAndStderr,  ///< both streams into one pipe, in the order written
    StdoutOnly,       ///< standard error stays the caller's
};

/// Outcome of RunProgram.
struct ProgramResult {
    bool started = false;   ///< the program could be found and started
    bool waited = false;    ///< its end was seen (exitStatus is valid)
    int exitStatus = -1;    ///< exit code, or 128 + signal number
    std::string output;     ///< bytes it wrote, as written
    std::string failure;    ///< which step failed ("CreateProcess is Error!" ...), or empty
    std::string detail;     ///< the system's reason for that failure
};

/// Full path of an executable: a name with a "/" as it stands; otherwise the
/// first match on PATH, then the executable's own folder. Empty when none.
std::string ResolveProgram(const std::string& name);

/// Runs argv[0] (resolved by ResolveProgram) with the argument vector argv,
/// never through a shell, with the caller's standard input, environment and
/// current folder. The output pipe is drained while the child runs, so an
/// output of any size cannot stall it; returns after the child has ended and
/// every writer has closed the pipe.
ProgramResult RunProgram(const std::vector<std::string>& argv, OutputCapture capture);

/// Creates a new file in the temporary folder with mode 0600 (never an existing
/// one or a link), writes content and closes it. Returns its path, or empty on
/// failure (no file is left behind then).
std::string WritePrivateTempFile(const std::string& content, const std::string& suffix);

}  // namespace Platform
}  // namespace Tolvane
