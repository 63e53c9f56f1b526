// The trace of a whole journey through the real client, read from the real
// tolvane-trace, and the check that it lets out no secret.
#pragma once

#include "support/TestSupport.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tolvane {
namespace Testing {

class TraceViewerProcess;

/// The trace of a whole journey as a user's support desk would read it: a
/// runtime folder of the test's own (XDG_RUNTIME_DIR for every client started
/// meanwhile) with tolvane-trace listening on it.
class JourneyTrace {
public:
    JourneyTrace();
    ~JourneyTrace();
    JourneyTrace(const JourneyTrace&) = delete;
    JourneyTrace& operator=(const JourneyTrace&) = delete;
    /// Everything the viewer printed so far.
    std::string Output() const;
    /// Fails the test unless the viewer printed records of `function` (a part
    /// of a qualified name), none of `secrets` (name, value) anywhere, and no
    /// value after a name the trace must hide: a user ID ("userId = ", "uname = "), a
    /// session id (";jsessionid=", "jsessionid = "), a request key
    /// ("reqkey="), an initial-setting number ("n=") or a reissue link's token
    /// ("p=") each stand there only as "***".
    void ExpectNoSecret(const std::string& function,
                        const std::vector<std::pair<std::string, std::string>>& secrets) const;

private:
    TempDir runtime_;
    std::unique_ptr<ScopedEnv> env_;
    std::unique_ptr<TraceViewerProcess> viewer_;
};

}  // namespace Testing
}  // namespace Tolvane
