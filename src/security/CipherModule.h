// The ciphers as a module of their own, which the client loads on its first
// cipher call instead of at start-up: Crypto++ is a large library whose
// loading and relocation took a good part of the time and memory spent before
// the main window showed, for work needed only once the user logs on.
//
// The module (built from Ciphers.cpp and PackageSignature.cpp) hands out one
// table of its functions; the client's stand-ins for those functions
// (app/LazyCiphers.cpp) look it up. Tests and tools link the ciphers directly.
#pragma once

#include "security/Ciphers.h"
#include "security/PackageSignature.h"

namespace Tolvane {

/// The file name of the module, in the folder of the client's helpers
/// (Platform::DefaultHelperFolder).
constexpr const char* kCipherModuleFile = "tolvane-ciphers.so";
/// The name under which the module exports its table.
constexpr const char* kCipherTableSymbol = "tolvane_cipher_table";
/// Changes whenever the table below does, so that a stale module is refused.
constexpr unsigned kCipherTableVersion = 1;

struct CipherTable {
    unsigned version;
    wxString (*getEncStr)(const wxString&, const wxString&, const wxString&, bool);
    wxString (*getDecStr)(const wxString&, const wxString&, const wxString&, bool*);
    wxString (*getRsaEncStr)(const wxString&, const wxString&, bool*);
    wxString (*sha1Hex)(const wxString&);
    bool (*isPackageSigningKey)(const std::string&);
    bool (*verifyDetachedSignature)(const std::string&, const std::string&, const std::string&);
    std::string (*sha256FileHex)(const std::string&);
};

}  // namespace Tolvane

extern "C" const Tolvane::CipherTable* tolvane_cipher_table();
