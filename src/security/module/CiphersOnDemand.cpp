// The client's cipher functions: each calls its namesake in the module's
// table, loaded on the first call. Without the module every call fails the
// way the ciphers report their own failures (empty text, ok = false), which
// the exchanges already handle.
#include "security/CipherModule.h"

namespace Tolvane {

const ModuleLoad& LoadCiphers() { return LoadModuleOnce<CipherTable>(kCipherModuleFile, kCipherModuleEntry); }

namespace {

const CipherTable* Table() { return static_cast<const CipherTable*>(LoadCiphers().table); }

}  // namespace

#define TOLVANE_CIPHER_FORWARDER(name, arity) TOLVANE_ON_DEMAND_FORWARDER(Table, name, arity)

TOLVANE_CIPHER_CALLS(TOLVANE_CIPHER_FORWARDER, TOLVANE_CIPHER_FORWARDER)

}  // namespace Tolvane
