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

/// Name of the folder below libexec that holds the helpers of an installed client.
constexpr const char* kPackageName = "tolvane-standalone-client";

/// Where the helpers the client ships (its `wmic`) live when nothing else is
/// set: ../libexec/<package> beside the executable's folder when that exists
/// (an installed client, wherever the package was unpacked), else the
/// executable's own folder (build/bin in the tree).
std::string DefaultHelperFolder();

/// Test seam: the folder the client takes the helpers it ships from. Tests
/// point it at fake programs; an empty folder puts DefaultHelperFolder back.
void SetHelperFolder(const std::string& folder);
/// The helper folder in force.
std::string HelperFolder();

/// Whether name is a helper the client ships and only ever takes from its
/// own helper folder.
bool IsOwnHelper(const std::string& name);

/// Full path of an executable: a name with a "/" as it stands; a helper the
/// client ships only from the helper folder (HelperFolder), never from
/// PATH; any other name the first match on PATH, then the helper folder.
/// Empty when none.
std::string ResolveProgram(const std::string& name);

/// Time a system tool gets before it is taken as hung: generous, since a
/// slow disk or a busy machine can make a property query take seconds.
constexpr long kProgramTimeLimitMs = 30000;

/// Runs argv[0] (resolved by ResolveProgram) with the argument vector argv,
/// never through a shell, with the caller's standard input, environment and
/// current folder, in a process group of its own. The output pipe is drained
/// while the child runs, so an output of any size cannot stall it; returns
/// after the child has ended and every writer has closed the pipe, or, when
/// that has not happened within timeLimitMs, after the whole group has been
/// killed (failure "WaitResult:WAIT_TIMEOUT", output dropped).
ProgramResult RunProgram(const std::vector<std::string>& argv, OutputCapture capture,
                         long timeLimitMs = kProgramTimeLimitMs);

/// Runs several programs as RunProgram does, all at once: for independent
/// queries whose answers do not depend on each other's timing. The time limit
/// counts from the start of the batch; results in the order of the commands.
std::vector<ProgramResult> RunPrograms(const std::vector<std::vector<std::string>>& commands,
                                       OutputCapture capture, long timeLimitMs = kProgramTimeLimitMs);

/// Creates a new file in the temporary folder with mode 0600 (never an existing
/// one or a link), writes content and closes it. Returns its path, or empty on
/// failure (no file is left behind then).
std::string WritePrivateTempFile(const std::string& content, const std::string& suffix);

}  // namespace Platform
}  // namespace Tolvane
