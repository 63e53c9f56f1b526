/*
 * Holds the groundwork that the exchanges share: settings, ASCII replies, keys handed to clients
 * and the opening of what they send back. IssueRequestKey and IssueEnrolment put fresh secrets in
 * the store, and a later request must present them together with the session ID they were issued
 * for. For enciphered values, the user's digest and the session ID go through DeriveKeyChain,
 * whose entries OpenWrapped then takes as key and IV. Lasting state is in the store, so the order
 * of calls matters between requests.
 */
#include "Crypto.h"
#include "Service.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

namespace TolvaneService {

// Reads name=value lines. Everything after the first "=" is kept, spaces included, and a repeated
// name takes its last value. On an unknown line it stops at once, but values from earlier lines
// have already been assigned.
bool SharedTexts::load(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    const std::map<std::string, std::string*> names{
        {"logon_key", &logonKey},       {"logon_iv", &logonIv},
        {"pwchange_key", &pwchangeKey}, {"pwchange_iv", &pwchangeIv},
        {"reissue_key", &reissueKey},   {"reissue_iv", &reissueIv}};
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        const auto eq = line.find('=');
        const auto it = eq == std::string::npos ? names.end() : names.find(line.substr(0, eq));
        if (it == names.end()) {
            error = "unknown setting line: " + line.substr(0, eq);
            return false;
        }
        *it->second = line.substr(eq + 1);
    }
    return true;
}

std::string Context::baseAddress(const httplib::Request& req) const {
    // A local port of 0 counts as plain HTTP, so it cannot match a TLS port that is itself 0.
    const bool tls = req.local_port != 0 && req.local_port == tlsPort.load();
    return std::string(tls ? "https://" : "http://") + host + ":" +
           std::to_string(tls ? tlsPort.load() : httpPort.load());
}

int Context::currentKeyVersion() const {
    const std::string v = store.setting(Setting::kKeyVersion, "2");
    // Any stored text other than "1" or "3" gives 2, including an empty one or "13".
    return v == "1" || v == "3" ? v[0] - '0' : 2;
}

std::string Context::exeVer() const {
    return store.setting(Setting::kExeVer, "1.0.0");
}

// A field that is present but empty is returned as such; only a missing one throws. Callers can
// therefore also use it just to insist that a field was sent.
std::string ExchangeRequest::field(const std::string& name) const {
    const auto it = fields.find(name);
    if (it == fields.end()) throw BadRequest("missing field " + name);
    return it->second;
}

namespace {

// The client reads a reply in the ANSI code page of its system and expects
// every non-ASCII text percent-encoded as UTF-8: a raw UTF-8 byte here would
// reach it as a different character. So the JSON this service writes is ASCII
// alone, whatever a value holds.
std::string JsonString(const std::string& s) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : s) {
        // Each byte of a UTF-8 sequence is escaped by itself: "é", the bytes c3 a9, becomes
        // "%c3%a9". A "%" already in the text is not escaped, so text that the client will decode
        // should pass PercentEncode first.
        if (c >= 0x80) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

void JsonObject::key(const std::string& k) {
    // An empty body means that this is the first member, which takes no comma. Each call must be
    // followed by exactly one value.
    if (!body_.empty()) body_ += ',';
    body_ += JsonString(k) + ':';
}

JsonObject& JsonObject::add(const std::string& k, const std::string& value) {
    key(k);
    body_ += JsonString(value);
    return *this;
}

JsonObject& JsonObject::add(const std::string& k, bool value) {
    key(k);
    body_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::add(const std::string& k, int value) {
    key(k);
    body_ += std::to_string(value);
    return *this;
}

std::string PercentEncode(const std::string& bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        // isalnum depends on the locale and may accept bytes from 0x80 up; the second test keeps
        // the output ASCII. A space becomes "%20", not "+".
        if (std::isalnum(c) && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Title and body are inserted as they stand, so plain text has to go through HtmlEscape before it
// gets here.
std::string HtmlPage(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\"><title>" + title +
           "</title></head>\n<body>\n" + body + "\n</body></html>\n";
}

std::string HtmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Refusal(const std::string& messageUtf8, const std::string& result) {
    return JsonObject().add("r", result).add("m", PercentEncode(messageUtf8)).str();
}

// The two tokens are drawn independently, and UsableRequestKey wants both. The key is in the store
// before the caller sees it.
RequestKey IssueRequestKey(Context& ctx, const std::string& kind, const std::string& target) {
    RequestKey k;
    k.reqkey = RandomToken(32);
    k.jsessionid = RandomToken(32);
    k.kind = kind;
    k.target = target;
    k.state = kIssued;
    k.created = Now();
    ctx.store.addRequestKey(k);
    return k;
}

// Only looks and does not mark the key as used; that is left to the caller. A key whose age equals
// the lifetime exactly still passes.
std::optional<RequestKey> UsableRequestKey(Context& ctx, const std::string& reqkey,
                                           const std::string& jsessionid,
                                           std::initializer_list<const char*> kinds) {
    auto k = ctx.store.findRequestKey(reqkey);
    bool kindOk = false;
    for (const char* kind : kinds) kindOk = kindOk || (k && k->kind == kind);
    // kindOk can be true only when a key was found, so it must stay first: the tests after it
    // dereference k.
    if (!kindOk || k->state == kUsed || Now() - k->created > kRequestKeyLifetime ||
        !SameSecret(k->jsessionid, jsessionid)) {
        return std::nullopt;
    }
    return k;
}

// Makes a new RSA pair for each enrolment. The private key goes into the store sealed, and the
// client gets the public key and the token that finds the record again.
std::string IssueEnrolment(Context& ctx, const std::string& userId, const std::string& number,
                           const std::string& jsessionid, std::string& publicKey) {
    const RsaKeyPair pair = GenerateRsaKeyPair();
    Enrolment e;
    e.token = RandomToken(32);
    e.userId = userId;
    e.number = number;
    e.jsessionid = jsessionid;
    e.sealedRsa = Seal(ctx.masterKey, pair.privateKeyPem);
    e.created = Now();
    ctx.store.addEnrolment(e);
    publicKey = pair.publicKeyBase64;
    return e.token;
}

bool OpenWrapped(const std::string& privateKeyPem, const std::string& value,
                 const std::string& key, const std::string& iv, std::string& plain) {
    std::string inner;
    // The RSA layer is the outer one, and its plain text is the input of the AES step. Rely on
    // plain only when this returns true.
    return RsaDecryptBase64(privateKeyPem, value, inner) && AesDecryptText(inner, key, iv, plain);
}

bool IsDigest(const std::string& s) {
    return s.size() == 40 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Chains nine values: odd entries hash the previous one with the first half of the digest, even
// entries with the second half. The client must derive the same chain, so offsets and order are
// fixed.
std::vector<std::string> DeriveKeyChain(const std::string& jsessionid, const std::string& digest) {
    // The filler only pads the digest; the 16-character windows never reach it.
    const std::string filler(16, '0');
    const std::string enckey1 = digest.substr(0, 20);
    const std::string enckey2 = digest.size() > 20 ? digest.substr(20, 20) : std::string();
    std::vector<std::string> key(9);
    key[0] = jsessionid;
    for (size_t i = 0; i < 4; ++i) {
        // The window moves with i: for i = 0, key[1] takes characters 0 to 15 and key[2] 1 to 16;
        // for i = 3, key[7] starts at 3 and key[8] at 4.
        key[2 * i + 1] = (Sha1Hex(key[2 * i] + enckey1) + filler).substr(i, 16);
        key[2 * i + 2] = (Sha1Hex(key[2 * i + 1] + enckey2) + filler).substr(i + 1, 16);
    }
    return key;
}

bool ClientTextToUtf8(const std::string& bytes, std::string& utf8) {
    return Cp932ToUtf8(bytes, utf8);
}

bool PasswordDigest(const std::string& passwordUtf8, std::string& digest) {
    std::string ansi;
    if (!Utf8ToCp932(passwordUtf8, ansi)) return false;
    // The hash covers the CP932 bytes, not the UTF-8 ones, so a non-ASCII password gives a
    // different digest if this conversion is left out.
    digest = Sha1Hex(ansi);
    return true;
}

// Goes through all of a even after a difference, so that the time taken does not tell where the
// texts part. Unequal lengths start diff at 1, and OR never clears a bit: "ab" and "abc" differ.
bool SameSecret(const std::string& a, const std::string& b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    }
    return diff == 0;
}

bool UserDigest(Context& ctx, const std::string& userId, std::string& digest) {
    std::string sealed;
    std::string mail;
    // Undoes the Seal of AddUser. An unknown user and a digest that cannot be unsealed both give
    // false.
    return ctx.store.findUser(userId, sealed, mail) && Unseal(ctx.masterKey, sealed, digest);
}

}  // namespace TolvaneService
