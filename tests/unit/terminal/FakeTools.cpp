/*
 * Builds the folder of fake programs that child processes find first, and runs shell lines whose
 * output a test wants back as text.
 */
#include "FakeTools.h"

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

namespace Tolvane {
namespace Testing {

FakeTools::FakeTools()
{
    const char* old = std::getenv("PATH");
    // With PATH unset, the fallback folders still let the fake programs' bodies find cat, sed and
    // the like.
    const std::string path = dir_.path() + "/bin:" + (old ? old : "/usr/bin:/bin");
    ::mkdir((dir_.path() + "/bin").c_str(), 0700);
    path_ = std::make_unique<ScopedEnv>("PATH", path.c_str());
    helpers_ = std::make_unique<ScopedHelperFolder>(dir_.path() + "/bin");
}

void FakeTools::Install(const std::string& name, const std::string& body)
{
    const std::string path = dir_.path() + "/bin/" + name;
    WriteFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
}

std::string ShellOutput(const std::string& command, int* status)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose gives a wait status, so a caller needs WEXITSTATUS to get the exit code.
    const int rc = pclose(p);
    if (status != nullptr) *status = rc;
    return out;
}

}  // namespace Testing
}  // namespace Tolvane
