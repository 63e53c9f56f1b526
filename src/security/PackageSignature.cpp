#include "security/PackageSignature.h"

#include <cryptopp/base64.h>
#include <cryptopp/files.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
#include <sodium.h>

#include <cctype>

namespace Tolvane {

namespace {

// The 32 key bytes, or empty.
std::string KeyBytes(const std::string& publicKeyBase64)
{
    size_t first = 0, last = publicKeyBase64.size();
    while (first < last && std::isspace(static_cast<unsigned char>(publicKeyBase64[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(publicKeyBase64[last - 1]))) --last;
    const std::string text = publicKeyBase64.substr(first, last - first);
    // Exactly the 44 characters of 32 bytes: the decoder skips what is not
    // Base64, and a key with stray characters in it is a mistyped key.
    if (text.size() != 44 || text[43] != '=' || text[42] == '=') return std::string();
    for (size_t i = 0; i < 43; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '/') return std::string();
    }
    std::string bytes;
    try {
        CryptoPP::StringSource source(text, true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
    } catch (const CryptoPP::Exception&) {
        return std::string();
    }
    if (bytes.size() != crypto_sign_PUBLICKEYBYTES || sodium_init() < 0) return std::string();
    // A key must be a point of the curve in its one canonical form and of
    // large order. The identity (all zeros but the first byte) and the other
    // points of small order verify a fixed signature of every message: with
    // such a key anyone could sign a list of sums.
    if (crypto_core_ed25519_is_valid_point(reinterpret_cast<const unsigned char*>(bytes.data())) != 1)
        return std::string();
    return bytes;
}

}  // namespace

bool IsPackageSigningKey(const std::string& publicKeyBase64) { return !KeyBytes(publicKeyBase64).empty(); }

bool VerifyDetachedSignature(const std::string& publicKeyBase64, const std::string& message,
                             const std::string& signature)
{
    const std::string key = KeyBytes(publicKeyBase64);
    if (key.empty() || signature.size() != crypto_sign_BYTES) return false;
    // libsodium refuses small-order keys and points and a non-canonical S
    // itself, so no signature but the signer's verifies.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

std::string Sha256FileHex(const std::string& path)
{
    std::string hex;
    try {
        CryptoPP::SHA256 hash;
        CryptoPP::FileSource file(path.c_str(), true,
                                  new CryptoPP::HashFilter(hash, new CryptoPP::HexEncoder(
                                                                     new CryptoPP::StringSink(hex), false)));
    } catch (const CryptoPP::Exception&) {
        return std::string();
    }
    return hex;
}

}  // namespace Tolvane
