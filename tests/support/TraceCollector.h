// Listens where the client sends its trace records (as tolvane-trace does)
// and collects them on a thread of its own, for tests that look at what the
// trace says.
#pragma once

#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace Tolvane {
namespace Testing {

/// Points XDG_RUNTIME_DIR at a fresh folder for its lifetime and listens on
/// the trace socket below it.
class TraceCollector {
public:
    TraceCollector();
    ~TraceCollector();
    TraceCollector(const TraceCollector&) = delete;
    TraceCollector& operator=(const TraceCollector&) = delete;
    /// Stops reading once everything sent so far has been taken in; returns the records.
    std::vector<Platform::TraceRecord> Finish();

private:
    void Read();

    TempDir dir_;
    ScopedEnv env_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::mutex mutex_;
    std::vector<Platform::TraceRecord> records_;
};

}  // namespace Testing
}  // namespace Tolvane
