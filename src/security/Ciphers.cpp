/*
 * Turns wide text into AES-CBC, RSA or SHA-1 results in text form, and AES results back. Input
 * passes through Platform::ToAnsi to become bytes, then through a Crypto++ pipeline, and binary
 * output leaves as Base64 or hex. The encrypting and decrypting functions catch library
 * exceptions, trace them and return an empty string; where there is an `ok` argument, it tells
 * failure from an empty result. No state is kept between calls.
 */
#include "security/Ciphers.h"

#include "base/Trace.h"
#include "platform/Platform.h"

#include <cryptopp/aes.h>
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>
#include <cryptopp/queue.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <string>

namespace Tolvane {

namespace {

constexpr size_t kKeyChars = 16;
constexpr size_t kBase64LineLength = 76;

// Key and IV texts are padded with blanks or cut to 16 characters before they
// become bytes; the service forms them the same way.
std::string KeyBytes(const wxString& text)
{
    // Appending 16 blanks before cutting covers short and long texts alike: "abc" becomes "abc"
    // and 13 blanks, and a 20-character text loses its last four.
    wxString padded = (text + wxString(wxT(' '), kKeyChars)).Left(kKeyChars);
    std::string bytes = Platform::ToAnsi(padded);
    // Characters and bytes need not match in number after the conversion, so the length is forced
    // again, this time in bytes. The AES calls rely on exactly 16: the IV is passed without a
    // length.
    bytes.resize(kKeyChars, ' ');
    return bytes;
}

std::string Base64(const std::string& bytes)
{
    std::string out;
    // The `true` pumps the whole input through within this statement, so `out` is complete on the
    // next line. The `false` keeps the encoder from adding line breaks, leaving them to
    // BreakLines.
    CryptoPP::StringSource(bytes, true,
                           new CryptoPP::Base64Encoder(new CryptoPP::StringSink(out), false));
    return out;
}

// Lines of 76 characters, each one (the last included) ended by a line feed.
std::string BreakLines(const std::string& base64)
{
    std::string out;
    // Room for the text and its line feeds: 100 characters make lines of 76 and 24, and 100 + 1 +
    // 1 is just the 102 needed. An exact multiple of 76 leaves one to spare.
    out.reserve(base64.size() + base64.size() / kBase64LineLength + 1);
    for (size_t pos = 0; pos < base64.size(); pos += kBase64LineLength) {
        out.append(base64, pos, kBase64LineLength);
        out += '\n';
    }
    return out;
}

std::string UnBase64(const std::string& text)
{
    std::string out;
    // The decoder skips every character outside the alphabet (line feeds included).
    CryptoPP::StringSource(text, true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(out)));
    return out;
}

void SetOk(bool* ok, bool value)
{
    if (ok != nullptr) *ok = value;
}

}  // namespace

wxString GetEncStr(const wxString& data, const wxString& key, const wxString& vec,
                   bool insertLineBreaks)
{
    TV_TRACE("start. insertLineBreaks=%d", insertLineBreaks ? 1 : 0);
    // Empty data gives empty text; without this, padding would turn it into a full encrypted
    // block.
    if (data.empty()) return wxString();
    const std::string k = KeyBytes(key);
    const std::string iv = KeyBytes(vec);
    std::string cipher;
    try {
        CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption enc(
            reinterpret_cast<const CryptoPP::byte*>(k.data()), k.size(),
            reinterpret_cast<const CryptoPP::byte*>(iv.data()));
        // The padding adds 1 to 16 bytes: 16 bytes of data become 32 of cipher, hence 44 Base64
        // characters.
        CryptoPP::StringSource(Platform::ToAnsi(data), true,
                               new CryptoPP::StreamTransformationFilter(
                                   enc, new CryptoPP::StringSink(cipher),
                                   CryptoPP::StreamTransformationFilter::PKCS_PADDING));
    } catch (const CryptoPP::Exception& e) {
        // A 16-byte key and IV cannot be refused; kept so that no library
        // error ever escapes into an exchange.
        TV_TRACE("Error: %s", TraceText(e.what()));
        return wxString();
    }
    std::string b64 = Base64(cipher);
    if (insertLineBreaks) b64 = BreakLines(b64);
    return wxString::FromAscii(b64.c_str());
}

wxString GetDecStr(const wxString& data, const wxString& key, const wxString& vec, bool* ok)
{
    TV_TRACE("start.");
    // Success is set first, so empty data counts as decrypted; only the catch below turns it to
    // false.
    SetOk(ok, true);
    if (data.empty()) return wxString();
    const std::string k = KeyBytes(key);
    const std::string iv = KeyBytes(vec);
    std::string plain;
    try {
        const std::string cipher = UnBase64(Platform::ToAnsi(data));
        CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption dec(
            reinterpret_cast<const CryptoPP::byte*>(k.data()), k.size(),
            reinterpret_cast<const CryptoPP::byte*>(iv.data()));
        // Throws when the cipher is not made of whole blocks or its padding does not fit. Whatever
        // already reached `plain` is then dropped, so callers never see part of a text.
        CryptoPP::StringSource(cipher, true,
                               new CryptoPP::StreamTransformationFilter(
                                   dec, new CryptoPP::StringSink(plain),
                                   CryptoPP::StreamTransformationFilter::PKCS_PADDING));
    } catch (const CryptoPP::Exception& e) {
        TV_TRACE("Error: %s", TraceText(e.what()));
        SetOk(ok, false);
        return wxString();
    }
    return Platform::FromAnsi(plain);
}

wxString GetRsaEncStr(const wxString& source, const wxString& publicKey, bool* ok)
{
    TV_TRACE("start.");
    // The opposite start to GetDecStr: failure stands until the end, so the early returns below
    // need not set it.
    SetOk(ok, false);
    std::string out;
    try {
        CryptoPP::ByteQueue queue;
        const std::string der = UnBase64(Platform::ToAnsi(publicKey));
        queue.Put(reinterpret_cast<const CryptoPP::byte*>(der.data()), der.size());
        queue.MessageEnd();
        CryptoPP::RSA::PublicKey key;
        // Throws on a malformed key, which the catch below turns into an empty result.
        key.BERDecode(queue);  // SubjectPublicKeyInfo
        // A fresh pool for every call: 32 bytes of system entropy, non-blocking.
        CryptoPP::AutoSeededRandomPool rng(false, 32);
        CryptoPP::RSAES_PKCS1v15_Encryptor encryptor(key);
        const std::string plain = Platform::ToAnsi(source);
        // Compared in bytes after conversion, not in characters. This padding takes 11 bytes of
        // the key's length, so a 2048-bit key leaves 256 - 11 = 245 for the text.
        if (plain.size() > encryptor.FixedMaxPlaintextLength()) {
            TV_TRACE("Error: plain text longer than the key allows (%lu > %lu).",
                     static_cast<unsigned long>(plain.size()),
                     static_cast<unsigned long>(encryptor.FixedMaxPlaintextLength()));
            return wxString();
        }
        // Sized beforehand because Encrypt writes straight into the buffer. The length depends on
        // the key alone: 256 bytes for 2048 bits, however short the text.
        std::string cipher(encryptor.FixedCiphertextLength(), '\0');
        encryptor.Encrypt(rng, reinterpret_cast<const CryptoPP::byte*>(plain.data()), plain.size(),
                          reinterpret_cast<CryptoPP::byte*>(&cipher[0]));
        out = Base64(cipher);
    } catch (const CryptoPP::Exception& e) {
        TV_TRACE("Error: %s", TraceText(e.what()));
        return wxString();
    }
    SetOk(ok, true);
    return wxString::FromAscii(out.c_str());
}

wxString Sha1Hex(const wxString& text)
{
    TV_TRACE("start.");
    std::string hex;
    CryptoPP::SHA1 sha;
    // The digest comes out when the source signals the end of its input, which pumping everything
    // here ensures. Empty text is hashed like any other and also yields 40 digits.
    CryptoPP::StringSource(Platform::ToAnsi(text), true,
                           new CryptoPP::HashFilter(
                               sha, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), true)));
    return wxString::FromAscii(hex.c_str()).Lower();
}

}  // namespace Tolvane
