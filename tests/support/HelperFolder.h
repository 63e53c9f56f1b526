// Points the client's helper folder (where it takes its `wmic` from) at a
// folder of the test's for a scope.
#pragma once

#include "platform/Process.h"

#include <cstdlib>
#include <string>

namespace Tolvane {
namespace Testing {

class ScopedHelperFolder {
public:
    explicit ScopedHelperFolder(const std::string& folder) { Platform::SetHelperFolder(folder); }
    ~ScopedHelperFolder() { Platform::SetHelperFolder(std::string()); }
    ScopedHelperFolder(const ScopedHelperFolder&) = delete;
    ScopedHelperFolder& operator=(const ScopedHelperFolder&) = delete;
};

/// The folder of the built client, where it finds its own `wmic`: a test that
/// reads this PC the way the real client does points its helper folder here.
inline std::string ClientBinFolder()
{
    const char* bin = std::getenv("TOLVANE_BIN_DIR");
    return bin != nullptr ? bin : "build/bin";
}

}  // namespace Testing
}  // namespace Tolvane
