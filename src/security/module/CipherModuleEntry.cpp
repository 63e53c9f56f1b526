// The one symbol the cipher module exports.
#include "security/CipherModule.h"

extern "C" __attribute__((visibility("default"))) const Tolvane::CipherTable* tolvane_cipher_table()
{
    static const Tolvane::CipherTable table = {
        Tolvane::kCipherTableVersion,  Tolvane::GetEncStr,           Tolvane::GetDecStr,
        Tolvane::GetRsaEncStr,         Tolvane::Sha1Hex,             Tolvane::IsPackageSigningKey,
        Tolvane::VerifyDetachedSignature, Tolvane::Sha256FileHex,
    };
    return &table;
}
