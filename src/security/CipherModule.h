// The ciphers on demand: Crypto++ is a large library. Linked into the client
// with libsodium, it raised the peak memory before the main window showed by
// 2.9 MB, from 1.23 to 1.32 times a minimal frame's, for work needed only
// once the user logs on. The client therefore takes the functions below from
// the module tolvane-ciphers.so, built from Ciphers.cpp and PackageSignature.cpp
// and loaded on first use (see base/OnDemandModule.h). The key version, which
// needs no cipher, stays in the program.
//
// A cipher function the client calls is declared in its header, defined in
// the ciphers and added to this list. The module calls back only the few
// functions of the program that module/host-calls.list exports.
#pragma once

#include "base/OnDemandModule.h"
#include "security/Ciphers.h"
#include "security/PackageSignature.h"

// Each entry with its number of arguments, checked against the declaration.
#define TOLVANE_CIPHER_CALLS(FIXED, VARIADIC)                                                                   \
    FIXED(GetEncStr, 4) FIXED(GetDecStr, 4) FIXED(GetRsaEncStr, 3) FIXED(Sha1Hex, 1)                            \
    FIXED(IsPackageSigningKey, 1) FIXED(VerifyDetachedSignature, 3) FIXED(Sha256FileHex, 1)

namespace Tolvane {

/// The module's file, in the client's helper folder (Platform::DefaultHelperFolder).
constexpr const char* kCipherModuleFile = "tolvane-ciphers.so";
/// The module's entry (a ModuleEntry).
constexpr const char* kCipherModuleEntry = "tolvane_cipher_table";

/// What the module hands out: the ciphers, as their headers declare them.
struct CipherTable {
    TOLVANE_TABLE_MEMBERS(TOLVANE_CIPHER_CALLS)
};

/// Loads the module now unless that was tried before (once a run, on any
/// thread) and tells how it went; shows nothing. The window that starts work
/// needing the ciphers tells the user when they are missing. A program that
/// links the ciphers themselves always has them.
const ModuleLoad& LoadCiphers();

}  // namespace Tolvane
