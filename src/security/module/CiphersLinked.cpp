// In a program that links the ciphers themselves, they are always there.
#include "security/CipherModule.h"

namespace Tolvane {

const ModuleLoad& LoadCiphers()
{
    static const ModuleLoad linked = LinkedIn();
    return linked;
}

}  // namespace Tolvane
