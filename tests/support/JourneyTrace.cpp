/*
 * Runs a trace viewer in a private runtime folder and searches what it printed for values that
 * should stay hidden. The environment variable is set before the viewer starts, and the members
 * are destroyed in reverse order: viewer, variable, folder.
 */
#include "support/JourneyTrace.h"

#include "support/ClientDriver.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <regex>
#include <thread>

namespace Tolvane {
namespace Testing {

JourneyTrace::JourneyTrace()
{
    chmod(runtime_.path().c_str(), 0700);
    env_ = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime_.path().c_str());
    viewer_ = std::make_unique<TraceViewerProcess>();
}

JourneyTrace::~JourneyTrace() = default;

std::string JourneyTrace::Output() const
{
    return viewer_->Output();
}

void JourneyTrace::ExpectNoSecret(const std::string& function,
                                  const std::vector<std::pair<std::string, std::string>>& secrets) const
{
    // The records of a client that has just ended may still be on their way.
    EXPECT_TRUE(viewer_->WaitFor(function)) << "no record of " << function;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string trace = Output();
    for (const auto& s : secrets) {
        // An empty text is found at position 0 of any trace, so it would fail the check.
        if (s.second.empty()) continue;
        const size_t at = trace.find(s.second);
        EXPECT_EQ(at, std::string::npos)
            << s.first << " \"" << s.second << "\" in the trace: "
            << trace.substr(trace.rfind('\n', at) + 1, trace.find('\n', at) - trace.rfind('\n', at));
    }
    // A value is reported unless three asterisks or a delimiter such as a space or & follow the
    // name: "uname = ***" does not match, "uname = *a" does.
    static const std::regex kShown(
        R"((userId = |uname = |jsessionid = |;jsessionid=|[?&; ]reqkey=|[?&; ]n=|[?&; ]p=)([^*\r\n&;?#/ ]|\*(?!\*\*)))");
    std::smatch m;
    EXPECT_FALSE(std::regex_search(trace, m, kShown)) << "a value shown after \"" << m.str(1) << "\": " << m.str(0);
}

}  // namespace Testing
}  // namespace Tolvane
