// What the client's command line asks for: `TolvaneStandaloneClient [ADDRESS]`,
// `--help`, `--version`. Answered before any window or display is touched.
#pragma once

#include <string>
#include <vector>

namespace Tolvane {

/// The outcome of reading the command line.
struct CommandLineRequest {
    enum class Action {
        Run,      ///< show the main window (and go to address when it is set)
        Answer,   ///< print `text` on standard output and end with status 0
        Refuse,   ///< print `text` on standard error and end with status 2
    };
    Action action = Action::Run;
    std::string address;  ///< UTF-8, as given
    std::string text;     ///< what to print for Answer and Refuse
};

/// Reads the arguments after the program name. No argument: Run without an
/// address. One address: Run with it. `--help`/`-h` and `--version`/`-v`:
/// Answer. An unknown option or a second address: Refuse with the usage.
/// "--" ends the options (an address may then start with "-").
CommandLineRequest ReadCommandLine(const std::vector<std::string>& args);

}  // namespace Tolvane
