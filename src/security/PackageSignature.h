// What the client checks a downloaded package with: the download site signs
// the list of its packages' SHA-256 sums with Ed25519, and the client holds
// the site's public key (TolvaneService.ini).
//
// Nothing here throws, shows a message or traces.
#pragma once

#include <string>

namespace Tolvane {

/// Length of an Ed25519 signature in bytes.
constexpr size_t kDetachedSignatureBytes = 64;

/// Whether `publicKeyBase64` (blanks around it ignored) is the Base64 of a
/// 32-byte Ed25519 public key: a canonically encoded point of the curve of
/// large order (no point of small order, such as the identity or all zeros).
bool IsPackageSigningKey(const std::string& publicKeyBase64);

/// Whether `signature` is the Ed25519 signature of `message` under the key
/// (libsodium's crypto_sign_verify_detached). False for an unusable key, a
/// signature of the wrong length or a non-canonical signature.
bool VerifyDetachedSignature(const std::string& publicKeyBase64, const std::string& message,
                             const std::string& signature);

/// SHA-256 of the file's bytes as 64 lower-case hexadecimal digits; empty when
/// it cannot be read.
std::string Sha256FileHex(const std::string& path);

}  // namespace Tolvane
