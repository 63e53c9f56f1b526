// The service's own cipher, digest and key helpers (OpenSSL libcrypto).
#pragma once

#include <string>

namespace TolvaneService {

/// Standard Base64; with lineBreaks, lines of 76 characters each ending in a line feed.
std::string Base64Encode(const std::string& bytes, bool lineBreaks = false);
/// Decodes Base64, skipping characters outside the alphabet; false on a broken length.
bool Base64Decode(const std::string& text, std::string& bytes);

/// AES-128-CBC (PKCS #7) of plain, keyed the way the client keys its texts: key and IV text
/// padded with spaces (or cut) to 16 bytes. Result Base64.
std::string AesEncryptText(const std::string& plain, const std::string& keyText,
                           const std::string& ivText, bool lineBreaks = false);
/// The inverse; false for text that is not a valid ciphertext under that key.
bool AesDecryptText(const std::string& base64, const std::string& keyText,
                    const std::string& ivText, std::string& plain);

/// SHA-1 of the bytes, 40 lower-case hexadecimal digits.
std::string Sha1Hex(const std::string& bytes);

/// A fresh RSA key pair: public key as Base64 DER SubjectPublicKeyInfo, private key as PEM.
struct RsaKeyPair {
    std::string publicKeyBase64;
    std::string privateKeyPem;
};
RsaKeyPair GenerateRsaKeyPair(int bits = 2048);
/// RSAES-PKCS1-v1_5 decryption of Base64 ciphertext; false when it does not decrypt.
bool RsaDecryptBase64(const std::string& privateKeyPem, const std::string& base64,
                      std::string& plain);

/// Random text of letters and digits from the system's random source.
std::string RandomToken(size_t length);
/// Random decimal digits (first digit not 0).
std::string RandomDigits(size_t length);

/// Seals a secret for storage: AES-256-GCM under the installation's master key, Base64.
std::string Seal(const std::string& masterKey, const std::string& plain);
/// Opens a sealed secret; false when it was not sealed under this key or was altered.
bool Unseal(const std::string& masterKey, const std::string& sealed, std::string& plain);

/// CP932 (the client's narrow code page) to UTF-8 and back; false when a byte has no mapping.
bool Cp932ToUtf8(const std::string& in, std::string& out);
bool Utf8ToCp932(const std::string& in, std::string& out);

}  // namespace TolvaneService
