// Prints the desktop's proxy choice for each address on the command line, one
// line each: "desktop" or "environment", the proxy, and the trace's account,
// separated by tabs.
#include "platform/DesktopProxy.h"

#include <cstdio>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const Tolvane::Platform::ProxyChoice choice = Tolvane::Platform::ChooseDesktopProxy(argv[i]);
        std::printf("%s\t%s\t%s\n",
                    choice.source == Tolvane::Platform::ProxySource::Desktop ? "desktop" : "environment",
                    choice.proxy.c_str(), choice.account.c_str());
        std::fflush(stdout);
    }
    return 0;
}
