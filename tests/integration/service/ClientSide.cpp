/*
 * Builds the forms a client posts to the service and reads the JSON that comes back. Secret values
 * are encrypted with AES and turned into Base64; for step D and registration that text is then
 * encrypted again with the service's RSA key. Talker sends the forms and carries no procedure
 * state between calls, so the caller passes pages and replies along: a logon page comes first,
 * step B needs the reply of step A, and step D needs those of A and C. Most failures surface as
 * empty strings or empty objects, not as exceptions.
 */
#include "ClientSide.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <memory>

namespace ServiceTests {

namespace {

// AES-128 reads exactly 16 bytes of key and of IV, whatever length the text has. "abc" gets 13
// spaces, and a 20-character text loses its last 4.
std::string Pad16(const std::string& s) {
    return (s + std::string(16, ' ')).substr(0, 16);
}

// EVP_EncodeBlock ends its output with a NUL that it does not count, hence the extra byte and the
// resize. For 5 bytes the buffer is 4 * 2 + 1 = 9 and n is 8.
std::string B64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Characters outside the Base64 alphabet are dropped first, so text broken into lines decodes like
// text in one piece. Empty input, a length that is no multiple of 4 and a decoding error all give
// an empty string.
std::string UnB64(std::string text) {
    std::string clean;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=') clean += c;
    }
    if (clean.empty() || clean.size() % 4) return {};
    std::string out(clean.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()),
                                  static_cast<int>(clean.size()));
    if (n < 0) return {};
    // EVP_DecodeBlock counts padding as decoded zero bytes, so they are cut off here. Eight
    // characters ending in "==" give n = 6, and 4 real bytes remain.
    size_t pad = 0;
    if (clean.size() >= 2 && clean[clean.size() - 1] == '=') ++pad;
    if (clean.size() >= 2 && clean[clean.size() - 2] == '=') ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

std::string Aes(bool enc, const std::string& in, const std::string& key, const std::string& iv) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                       EVP_CIPHER_CTX_free);
    const std::string k = Pad16(key), v = Pad16(iv);
    // CBC padding adds 1 to 16 bytes when encrypting, so 16 bytes of input become 32. The spare 32
    // bytes cover that in either direction.
    std::string out(in.size() + 32, '\0');
    int n1 = 0, n2 = 0;
    // The final call writes behind the n1 bytes already produced, so the order matters. When
    // decrypting, it is also the call that checks the padding, which is where a wrong key usually
    // shows; the result is then empty, just as for an encrypted empty text.
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                          reinterpret_cast<const unsigned char*>(k.data()),
                          reinterpret_cast<const unsigned char*>(v.data()), enc ? 1 : 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n1,
                         reinterpret_cast<const unsigned char*>(in.data()),
                         static_cast<int>(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) != 1) {
        return {};
    }
    out.resize(static_cast<size_t>(n1 + n2));
    return out;
}

}  // namespace

std::string EncText(const std::string& plain, const std::string& key, const std::string& iv,
                    bool lineBreaks) {
    const std::string b64 = B64(Aes(true, plain, key, iv));
    if (!lineBreaks) return b64;
    std::string out;
    // The last line gets its break too: 88 characters become lines of 76 and 12, 90 characters
    // with the breaks.
    for (size_t i = 0; i < b64.size(); i += 76) out += b64.substr(i, 76) + "\n";
    return out;
}

std::string DecText(const std::string& base64, const std::string& key, const std::string& iv) {
    const std::string raw = UnB64(base64);
    return raw.empty() ? std::string() : Aes(false, raw, key, iv);
}

// PKCS #1 v1.5 padding is random, so the same text gives a different result each time and results
// cannot be compared. It also takes 11 bytes of the key size: a 2048-bit key holds at most 245
// bytes. A wrapped 40-digit digest fits, as AES makes it 48 bytes, Base64 64 characters and the
// line break 65.
std::string RsaEnc(const std::string& plain, const std::string& publicKeyBase64) {
    const std::string der = UnB64(publicKeyBase64);
    // d2i_PUBKEY moves the pointer it is given, so it gets a copy and der keeps its own.
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())), EVP_PKEY_free);
    if (!key) return {};
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
    size_t len = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(plain.data());
    // The call without an output buffer only asks for the largest size; the second call below sets
    // len to the size really written.
    if (EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &len, in, plain.size()) != 1) {
        return {};
    }
    std::string out(len, '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, in,
                         plain.size()) != 1) {
        return {};
    }
    out.resize(len);
    return B64(out);
}

// Gives 40 lower-case digits. The case matters, because these digits are hashed again and cut into
// keys as text.
std::string Sha1Hex(const std::string& text) {
    unsigned char md[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), md);
    char buf[3];
    std::string out;
    for (unsigned char c : md) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// The bytes are taken as unsigned, as isalnum requires. A space becomes "%20", and the "+" of
// Base64 becomes "%2b", since a form decoder would read a bare "+" as a space.
std::string UrlEncode(const std::string& text) {
    std::string out;
    char buf[4];
    for (unsigned char c : text) {
        if (std::isalnum(c) && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "%%%02x", c);
            out += buf;
        }
    }
    return out;
}

std::string UrlDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" without two characters after it is kept as it is. The two characters must be hex
        // digits, because std::stoi throws when it finds no number.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

// Only the values are encoded, so names must need no encoding. The fields keep the order given.
std::string Form(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [k, v] : fields) {
        if (!out.empty()) out += '&';
        out += k + "=" + UrlEncode(v);
    }
    return out;
}

// Each pass derives two links from the one before, cutting at i and i + 1: key[1] starts at
// character 0, key[2] and key[3] at 1, key[8] at 4. The digest needs at least 20 characters, or
// the second substr throws; Sha1Hex gives 40. An empty session id is allowed.
std::vector<std::string> KeyChain(const std::string& jsessionid, const std::string& digest) {
    const std::string filler = "ffffffffffffffff";
    std::vector<std::string> key(9);
    key[0] = jsessionid;
    for (size_t i = 0; i < 4; ++i) {
        key[2 * i + 1] = (Sha1Hex(key[2 * i] + digest.substr(0, 20)) + filler).substr(i, 16);
        key[2 * i + 2] = (Sha1Hex(key[2 * i + 1] + digest.substr(20, 20)) + filler).substr(i + 1, 16);
    }
    return key;
}

// The same name and version give the same digests each time, so a test can rebuild a PC instead of
// storing it. Another version changes both digests, which is what step D needs for its old and new
// PC.
Pc MakePc(const std::string& name, int kv) {
    const std::string raw = name + "|generation" + std::to_string(kv);
    return Pc{Sha1Hex("1#(" + raw + ")#"), Sha1Hex("2$[" + raw + "]$")};
}

picojson::object ParseObject(const std::string& text) {
    picojson::value v;
    const std::string err = picojson::parse(v, text);
    if (!err.empty() || !v.is<picojson::object>()) return {};
    return v.get<picojson::object>();
}

// A missing key and an empty string look the same to the caller. Other JSON types are turned into
// text, so a version sent as the number 2 reads "2".
std::string Str(const picojson::object& o, const std::string& key) {
    const auto it = o.find(key);
    if (it == o.end()) return {};
    return it->second.is<std::string>() ? it->second.get<std::string>() : it->second.to_str();
}

// 12 is the length of ";jsessionid="; everything after it counts as the id. Without the marker the
// id is empty, and the key chain starts from an empty string.
std::string LogonPage::jsessionid() const {
    const auto pos = sve.find(";jsessionid=");
    return pos == std::string::npos ? std::string() : sve.substr(pos + 12);
}

LogonPage ReadLogonPage(const std::string& text) {
    LogonPage p;
    p.json = ParseObject(text);
    p.sve = Str(p.json, "url/sve");
    p.svh = Str(p.json, "url/svh");
    p.reqkey = Str(p.json, "reqkey");
    p.version = Str(p.json, "version");
    return p;
}

Talker::Talker(const std::string& baseUrl) : client_(baseUrl) {
    // Lets the client talk over https to a service whose certificate no known authority has
    // signed.
    client_.enable_server_certificate_verification(false);
}

// When no answer arrives, for instance because the service is down, the status is 0 and the body
// empty. ParseObject then gives an empty object, so a caller sees a reply without "r".
std::string Talker::get(const std::string& path, int* status) {
    auto res = client_.Get(path.c_str());
    if (status) *status = res ? res->status : 0;
    return res ? res->body : std::string();
}

std::string Talker::post(const std::string& path, const std::string& body, int* status) {
    auto res = client_.Post(path.c_str(), body, "application/x-www-form-urlencoded");
    if (status) *status = res ? res->status : 0;
    return res ? res->body : std::string();
}

LogonPage Talker::logonPage() {
    return ReadLogonPage(get("/tolvane/svh?toid=login"));
}

// Only pcid1 travels, under the fixed logon key. pcid2 is left out because step B needs it to open
// the reply.
picojson::object Talker::stepA(const LogonPage& page, const std::string& user, const Pc& pc,
                               const std::string& p6) {
    return ParseObject(post(page.sve, Form({{"p1", EncText(user, kLogonKey, kLogonIv)},
                                            {"p2", EncText(pc.pcid1, kLogonKey, kLogonIv)},
                                            {"p3", page.reqkey},
                                            {"p4", "W"},
                                            {"p5", "I"},
                                            {"p6", p6},
                                            {"step", "A"},
                                            {"toid", "w.WSign"}})));
}

picojson::object Talker::stepB(const LogonPage& page, const picojson::object& a, const Pc& pc,
                               const std::string& password, const std::string& p4) {
    // The digits guarantee 40 characters even for a short pcid2; a full 40-digit digest never
    // reaches them. k1 opens with characters 0 to 15 as key and 16 to 31 as IV, k2 with 8 to 23
    // and 24 to 39.
    const std::string pcidnum2 = pc.pcid2 + "0123456789012345678901234567890123456789";
    const std::string k1 = DecText(Str(a, "k1"), pcidnum2.substr(0, 16), pcidnum2.substr(16, 16));
    const std::string k2 = DecText(Str(a, "k2"), pcidnum2.substr(8, 16), pcidnum2.substr(24, 16));
    // The opened k1 and k2 serve as key and IV for the password's digest, so a PC with another
    // pcid2 cannot produce a p2 that fits.
    return ParseObject(post(page.sve, Form({{"p1", Str(a, "id")},
                                            {"p2", EncText(Sha1Hex(password), k1, k2)},
                                            {"p3", page.reqkey},
                                            {"p4", p4},
                                            {"step", "B"},
                                            {"toid", "w.WSign"}})));
}

// Its reply brings the public key and the "u" value that step D sends back.
picojson::object Talker::stepC(const LogonPage& page, const std::string& user) {
    return ParseObject(post(page.sve, Form({{"p1", EncText(user, kLogonKey, kLogonIv)},
                                            {"p2", "W"},
                                            {"p3", "I"},
                                            {"step", "C"},
                                            {"toid", "w.WSign"}})));
}

picojson::object Talker::stepD(const LogonPage& page, const picojson::object& a,
                               const picojson::object& c, const std::string& user,
                               const std::string& password, const Pc& oldPc, const Pc& newPc,
                               const std::string& oldKv, const std::string& newKv) {
    const auto key = KeyChain(page.jsessionid(), Sha1Hex(password));
    // The key arrives percent-encoded inside the JSON and has to be decoded before RsaEnc can read
    // it as Base64.
    const std::string pub = UrlDecode(Str(c, "pubkey"));
    // k picks a neighbouring pair of links, key[k] as AES key and key[k + 1] as IV, so it may be 1
    // to 7 here.
    auto wrap = [&](const std::string& plain, int k) {
        return RsaEnc(EncText(plain, key[k], key[k + 1], true), pub);
    };
    // User, password digest, pcid1 and pcid2 use the pairs starting at 1, 3, 5 and 7. The old
    // pcid1 in p10 shares pair 5 with the new one in p3.
    return ParseObject(post(page.sve, Form({{"p1", "W"},
                                            {"p2", "I"},
                                            {"p3", wrap(newPc.pcid1, 5)},
                                            {"p4", wrap(newPc.pcid2, 7)},
                                            {"p5", Str(c, "u")},
                                            {"p6", wrap(user, 1)},
                                            {"p7", wrap(Sha1Hex(password), 3)},
                                            {"p8", newKv},
                                            {"p9", Str(a, "id")},
                                            {"p10", wrap(oldPc.pcid1, 5)},
                                            {"p11", oldKv},
                                            {"step", "D"},
                                            {"toid", "w.WSign"}})));
}

// Unlike step D, this takes the public key already decoded, so a caller runs UrlDecode on the
// page's value first. The session id comes from sve itself and not from a logon page, and must be
// the one the service knows, or the fields will not open there.
picojson::object Talker::registration(const std::string& sve, const std::string& user,
                                      const std::string& password, const Pc& pc,
                                      const std::string& publicKey, const std::string& uparam,
                                      const std::string& kv, int* status) {
    const auto pos = sve.find(";jsessionid=");
    const std::string jsessionid = pos == std::string::npos ? std::string() : sve.substr(pos + 12);
    const auto key = KeyChain(jsessionid, Sha1Hex(password));
    auto wrap = [&](const std::string& plain, int k) {
        return RsaEnc(EncText(plain, key[k], key[k + 1], true), publicKey);
    };
    // The registration page names its endpoint with scheme and host: post to its path.
    std::string path = sve;
    const auto scheme = path.find("://");
    // The search starts 3 characters on, past "://", so it finds the slash that begins the path
    // and not one of the scheme's. An address with a scheme must therefore have a path; one that
    // is already a path stays as it is.
    if (scheme != std::string::npos) path = path.substr(path.find('/', scheme + 3));
    return ParseObject(post(path, Form({{"p1", "W"},
                                        {"p2", "I"},
                                        {"p3", wrap(pc.pcid1, 5)},
                                        {"p4", wrap(pc.pcid2, 7)},
                                        {"p5", uparam},
                                        {"p6", wrap(user, 1)},
                                        {"p7", wrap(Sha1Hex(password), 3)},
                                        {"p8", kv},
                                        {"toid", "m.MSetpc"}}),
                            status));
}

}  // namespace ServiceTests
