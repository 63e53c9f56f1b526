// Points the client's helper folder (where it takes its `wmic` from) at a
// folder of the test's for a scope.
#pragma once

#include "platform/Process.h"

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

}  // namespace Testing
}  // namespace Tolvane
