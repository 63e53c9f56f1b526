// Small stand-ins for the system's tools: shell programs in a private folder
// put first on PATH and made the client's helper folder, so the code under
// test starts real child processes.
#pragma once

#include "support/HelperFolder.h"
#include "support/TestSupport.h"

#include <memory>
#include <string>

namespace Tolvane {
namespace Testing {

class FakeTools {
public:
    /// Prepends a fresh folder to PATH (keeping the rest after it) and makes
    /// it the helper folder.
    FakeTools();
    /// Writes an executable shell program `name` with the given body.
    void Install(const std::string& name, const std::string& body);
    /// A file in the scratch folder the programs may share with the test.
    std::string file(const std::string& name) const { return dir_.file(name); }
    const std::string& folder() const { return dir_.path(); }

private:
    TempDir dir_;
    std::unique_ptr<ScopedEnv> path_;
    std::unique_ptr<ScopedHelperFolder> helpers_;
};

/// Runs a shell command line and returns its standard output (and, when
/// status is given, its wait status).
std::string ShellOutput(const std::string& command, int* status = nullptr);

}  // namespace Testing
}  // namespace Tolvane
