/*
 * Turns secrets and texts into protected or encoded forms and back, on top of OpenSSL and iconv.
 * Binary results travel as Base64: encryption ends in Base64Encode, and decryption runs
 * Base64Decode before any cipher work. The text cipher shares RunCipher for both directions, while
 * sealing handles its own authentication tag. The functions share no state of their own.
 * Encryption, key generation and random draws throw on failure; decoding, decryption and code page
 * conversion return false.
 */
#include "Crypto.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace TolvaneService {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// Appends 16 spaces and cuts at 16 bytes, the exact length AES-128 reads for a key or a CBC IV:
// "abc" gains 13 spaces, an empty text becomes 16. Bytes past the sixteenth have no effect.
std::string Key16(const std::string& text) {
    return (text + std::string(16, ' ')).substr(0, 16);
}

// Runs one whole message through the cipher. EVP reads key and IV through bare pointers, so both
// strings must be as long as the cipher needs. out is assigned only after every step has
// succeeded.
bool RunCipher(const EVP_CIPHER* cipher, bool encrypt, const std::string& key,
               const std::string& iv, const std::string& in, std::string& out) {
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return false;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, v, encrypt ? 1 : 0) != 1) return false;
    std::vector<unsigned char> buf(in.size() + 32);
    int n1 = 0;
    int n2 = 0;
    if (EVP_CipherUpdate(ctx.get(), buf.data(), &n1,
                         reinterpret_cast<const unsigned char*>(in.data()),
                         static_cast<int>(in.size())) != 1) {
        return false;
    }
    // The last block comes out here: encrypting 5 bytes gives n1 = 0 and n2 = 16. When decrypting,
    // this step checks the padding and fails if it is malformed.
    if (EVP_CipherFinal_ex(ctx.get(), buf.data() + n1, &n2) != 1) return false;
    out.assign(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(n1 + n2));
    return true;
}

std::string RandomBytes(size_t n) {
    std::string out(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
        throw std::runtime_error("no random bytes");
    }
    return out;
}

// Converts the whole text in one iconv call and leaves out untouched on failure. Neither UTF-8 nor
// CP932 carries shift state, so no closing flush call is needed; a stateful encoding would need
// one.
bool Convert(const char* to, const char* from, const std::string& in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string src = in;
    std::vector<char> buf(in.size() * 4 + 16);
    char* inPtr = src.data();
    size_t inLeft = src.size();
    char* outPtr = buf.data();
    size_t outLeft = buf.size();
    // iconv counts the lengths down, so buf.size() - outLeft is the number of bytes written. An
    // invalid or cut-off sequence returns -1.
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || inLeft != 0) return false;
    out.assign(buf.data(), buf.size() - outLeft);
    return true;
}

}  // namespace

std::string Base64Encode(const std::string& bytes, bool lineBreaks) {
    std::string out;
    size_t i = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One byte left: 'M' (0x4D) becomes 0x4D0000, whose top two six-bit groups are 19 and 16,
    // giving "TQ==". Two bytes left fill three groups and take one '='.
    if (i + 1 == bytes.size()) {
        const unsigned v = b[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (b[i] << 16) | (b[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    if (!lineBreaks || out.empty()) return out;
    std::string broken;
    for (size_t pos = 0; pos < out.size(); pos += 76) {
        broken += out.substr(pos, 76);
        broken += '\n';
    }
    return broken;
}

// Gathers six bits per symbol in acc and emits a byte as soon as eight are there. For "TQ==" acc
// reaches 1232 with 12 bits, and shifting out 4 gives 77, 'M'. bytes is filled along the way, so
// after a false result it may hold a partial text.
bool Base64Decode(const std::string& text, std::string& bytes) {
    bytes.clear();
    unsigned acc = 0;
    int bits = 0;
    size_t symbols = 0;
    size_t padding = 0;
    for (char c : text) {
        // For a zero character strchr would find the alphabet's terminator and yield index 64, so
        // that case is kept out.
        const char* p = c ? std::strchr(kAlphabet, c) : nullptr;
        if (c == '=') {
            ++padding;
            continue;
        }
        if (!p) continue;
        if (padding) return false;  // data after padding
        acc = (acc << 6) | static_cast<unsigned>(p - kAlphabet);
        bits += 6;
        ++symbols;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return (symbols + padding) % 4 == 0 && padding <= 2 && symbols % 4 != 1;
}

std::string AesEncryptText(const std::string& plain, const std::string& keyText,
                           const std::string& ivText, bool lineBreaks) {
    std::string cipher;
    if (!RunCipher(EVP_aes_128_cbc(), true, Key16(keyText), Key16(ivText), plain, cipher)) {
        throw std::runtime_error("AES encryption failed");
    }
    return Base64Encode(cipher, lineBreaks);
}

bool AesDecryptText(const std::string& base64, const std::string& keyText,
                    const std::string& ivText, std::string& plain) {
    std::string cipher;
    // CBC with padding yields at least one whole block, even for empty plain text, so other
    // lengths are refused before the cipher runs.
    if (!Base64Decode(base64, cipher) || cipher.empty() || cipher.size() % 16 != 0) return false;
    return RunCipher(EVP_aes_128_cbc(), false, Key16(keyText), Key16(ivText), cipher, plain);
}

std::string Sha1Hex(const std::string& bytes) {
    unsigned char md[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : md) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

RsaKeyPair GenerateRsaKeyPair(int bits) {
    PKey key(EVP_RSA_gen(static_cast<unsigned>(bits)), EVP_PKEY_free);
    if (!key) throw std::runtime_error("RSA key generation failed");
    RsaKeyPair pair;
    unsigned char* der = nullptr;
    // With der null, i2d_PUBKEY allocates the buffer itself, which is why OPENSSL_free releases it
    // after the copy.
    const int len = i2d_PUBKEY(key.get(), &der);
    if (len <= 0) throw std::runtime_error("RSA public key encoding failed");
    pair.publicKeyBase64 = Base64Encode(std::string(reinterpret_cast<char*>(der), len));
    OPENSSL_free(der);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    pair.privateKeyPem.assign(data, static_cast<size_t>(n));
    return pair;
}

bool RsaDecryptBase64(const std::string& privateKeyPem, const std::string& base64,
                      std::string& plain) {
    std::string cipher;
    if (!Base64Decode(base64, cipher) || cipher.empty()) return false;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size())), BIO_free);
    PKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!key) return false;
    PKeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        return false;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
    size_t outLen = 0;
    // Without a buffer the call only reports the largest possible output, 256 bytes for a 2048-bit
    // key. The second call sets outLen to the real length, so plain is built from that and not
    // from out.size().
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &outLen, in, cipher.size()) != 1) return false;
    std::vector<unsigned char> out(outLen);
    if (EVP_PKEY_decrypt(ctx.get(), out.data(), &outLen, in, cipher.size()) != 1) return false;
    plain.assign(reinterpret_cast<char*>(out.data()), outLen);
    return true;
}

// Each round draws length bytes and drops those from 248 up, so it may come out short and the
// outer loop draws again.
std::string RandomToken(size_t length) {
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    while (out.size() < length) {
        for (unsigned char c : RandomBytes(length)) {
            if (c < 248 && out.size() < length) out += chars[c % 62];  // 248 = 4 * 62: no bias
        }
    }
    return out;
}

std::string RandomDigits(size_t length) {
    std::string out;
    while (out.size() < length) {
        for (unsigned char c : RandomBytes(length)) {
            if (c >= 250 || out.size() >= length) continue;  // 250 = 25 * 10: no bias
            const char d = static_cast<char>('0' + c % 10);
            // Dropping a leading 0 leaves 1 to 9 equally likely. Of the bytes 250, 20 and 37, the
            // first is out of range, the second would be a leading 0, and the third gives '7'.
            if (out.empty() && d == '0') continue;
            out += d;
        }
    }
    return out;
}

// Joins IV (12 bytes), tag (16 bytes) and ciphertext in the order Unseal cuts them apart; changing
// it makes stored values unreadable. GCM doesn't lengthen the text, so a 5-byte secret gives 33
// bytes, or 44 Base64 characters.
std::string Seal(const std::string& masterKey, const std::string& plain) {
    // A GCM IV must not repeat under one key, so each call draws a new one. Twelve bytes is
    // OpenSSL's default IV length for GCM, so none has to be set.
    const std::string iv = RandomBytes(12);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::vector<unsigned char> buf(plain.size() + 16);
    unsigned char tag[16];
    int n = 0;
    int fin = 0;
    // EVP takes the key without a length, so its size is checked first. The tag can be fetched
    // only after the final step.
    if (masterKey.size() != 32 || !ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(masterKey.data()),
                           reinterpret_cast<const unsigned char*>(iv.data())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), buf.data(), &n,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), buf.data() + n, &fin) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag) != 1) {
        throw std::runtime_error("sealing failed");
    }
    return Base64Encode(iv + std::string(reinterpret_cast<char*>(tag), 16) +
                        std::string(reinterpret_cast<char*>(buf.data()), n + fin));
}

bool Unseal(const std::string& masterKey, const std::string& sealed, std::string& plain) {
    std::string raw;
    if (masterKey.size() != 32 || !Base64Decode(sealed, raw) || raw.size() < 28) return false;
    const std::string iv = raw.substr(0, 12);
    std::string tag = raw.substr(12, 16);
    const std::string body = raw.substr(28);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::vector<unsigned char> buf(body.size() + 16);
    int n = 0;
    int fin = 0;
    // The expected tag has to be set before the final step, which compares it with the computed
    // one. plain is assigned only after that, so unverified bytes in buf don't reach the caller.
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(masterKey.data()),
                           reinterpret_cast<const unsigned char*>(iv.data())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), buf.data(), &n,
                          reinterpret_cast<const unsigned char*>(body.data()),
                          static_cast<int>(body.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), buf.data() + n, &fin) != 1) {
        return false;
    }
    plain.assign(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(n + fin));
    return true;
}

bool Cp932ToUtf8(const std::string& in, std::string& out) {
    return Convert("UTF-8", "CP932", in, out);
}

bool Utf8ToCp932(const std::string& in, std::string& out) {
    return Convert("CP932", "UTF-8", in, out);
}

}  // namespace TolvaneService
