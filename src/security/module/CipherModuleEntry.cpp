// The one symbol the cipher module exports.
#include "security/CipherModule.h"

namespace Tolvane {

TOLVANE_MODULE_ENTRY(tolvane_cipher_table, CipherTable, TOLVANE_CIPHER_CALLS)

}  // namespace Tolvane
