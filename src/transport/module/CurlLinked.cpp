// In a program that links libcurl itself, it is always there.
#include "transport/CurlModule.h"

namespace Tolvane {

const ModuleLoad& LoadCurl()
{
    static const ModuleLoad linked = LinkedIn();
    return linked;
}

}  // namespace Tolvane
