/*
 * Plays the PC and the service for logon tests. A fake wmic placed first in PATH gives the PC a
 * chosen identity, and a loopback server answers form posts by their step field. Each post is
 * parsed, stored and handed to the script registered for its step, so tests can inspect afterwards
 * what was sent. Server threads and the test share the stored forms and scripts under one mutex.
 * The key material in a step A reply depends on the PC identity, so the record passed in must
 * belong to the PC that logs on.
 */
#include "LogonFixture.h"

#include "security/Ciphers.h"
#include "transport/ServiceRequest.h"

#include <gtest/gtest.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <sys/stat.h>

namespace Tolvane {
namespace Testing {

// StepAReply encrypts this text and the next one as k1 and k2, so a client that opens the reply
// correctly ends up with exactly these values.
const char kStepKey[] = "Kx1Kx2Kx3Kx4Kx5";
const char kStepIv[] = "Iv1Iv2Iv3Iv4Iv5I";

// The folder goes in front of the old PATH, so this wmic is found before any other while the
// remaining tools stay reachable.
FakePc::FakePc(const std::string& seed)
{
    SetSeed(seed);
    const char* old = std::getenv("PATH");
    std::string path = dir_.path() + ":" + (old ? old : "/usr/bin:/bin");
    path_ = std::make_unique<ScopedEnv>("PATH", path.c_str());
}

// The script answers for its last argument: with seed pc1, a query ending in Name prints Name-pc1,
// and Version gives a fixed number. The seed lands inside a quoted printf format, so it must hold
// no quotes, percent signs or backslashes.
void FakePc::SetSeed(const std::string& seed)
{
    // Header line, then the value, as the Windows tool prints a single property.
    // The association queries of the system disk find nothing.
    const std::string script =
        "#!/bin/sh\n"
        "case \"$*\" in *assoc:*) exit 0;; esac\n"
        "for a in \"$@\"; do last=$a; done\n"
        "printf '%s  \\r\\r\\n' \"$last\"\n"
        "if [ \"$last\" = Version ]; then printf '10.0.19045  \\r\\r\\n'; "
        "else printf '%s-" + seed + "  \\r\\r\\n' \"$last\"; fi\n";
    const std::string file = dir_.file("wmic");
    // The script is written and made executable under another name, then renamed over the old one.
    // A query running meanwhile finds either the old script or the new one, never half a file.
    const std::string temp = file + ".new";
    WriteFile(temp, script);
    chmod(temp.c_str(), 0755);
    rename(temp.c_str(), file.c_str());
}

WinIdRecord FakePc::Identify(const wxString& keyVersion) const
{
    WinIdRecord r;
    EXPECT_TRUE(GetWinId(keyVersion, r));
    EXPECT_EQ(r.pcid1.length(), 40u);
    return r;
}

std::string Utf8(const wxString& s)
{
    return std::string(s.utf8_str());
}

// Problems are recorded as test failures and the page is returned as far as it was filled. ASSERT
// cannot be used here, because it needs a function returning void.
LogonPage FetchLogonPage(const std::string& base, const std::string& path)
{
    LogonPage page;
    httplib::Client client(base);
    auto res = client.Get(path);
    EXPECT_TRUE(res) << "no answer from " << base << path;
    if (!res) return page;
    EXPECT_EQ(res->status, 200);
    std::string err = picojson::parse(page.json, res->body);
    EXPECT_TRUE(err.empty()) << err;
    EXPECT_TRUE(page.json.is<picojson::object>()) << res->body;
    if (!page.json.is<picojson::object>()) return page;
    // The slash in url/sve is part of a flat key, not a path into nested objects. A missing key
    // gives an empty text, and a number is turned into text.
    auto text = [&](const char* key) -> wxString {
        const auto& o = page.json.get<picojson::object>();
        auto it = o.find(key);
        if (it == o.end()) return wxString();
        return wxString::FromUTF8(it->second.to_str());
    };
    page.url = wxString::FromUTF8(base + path);
    page.urlSve = text("url/sve");
    page.urlSvh = text("url/svh");
    page.reqkey = text("reqkey");
    page.version = text("version");
    return page;
}

// Pairs are split before decoding, so %26 stays inside its value. For "a=1&b=2" the position goes
// 0, 4, 8 and the loop ends past size 7. A pair without an equals sign is dropped, and a repeated
// name keeps its last value.
Form ParseForm(const std::string& body)
{
    Form f;
    size_t pos = 0;
    while (pos <= body.size()) {
        size_t amp = body.find('&', pos);
        if (amp == std::string::npos) amp = body.size();
        const std::string pair = body.substr(pos, amp - pos);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos) f[pair.substr(0, eq)] = Utf8(UrlDecode(wxString::FromUTF8(pair.substr(eq + 1))));
        pos = amp + 1;
    }
    return f;
}

// 1024 bits make a block of 128 bytes, which leaves room for at most 117 bytes of text under
// PKCS#1 v1.5 padding.
RsaKey::RsaKey()
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 1024);
    EVP_PKEY_keygen(ctx, &key_);
    EVP_PKEY_CTX_free(ctx);
}

RsaKey::~RsaKey()
{
    EVP_PKEY_free(key_);
}

std::string RsaKey::PublicBase64() const
{
    unsigned char* der = nullptr;
    const int n = i2d_PUBKEY(key_, &der);
    // EVP_EncodeBlock also writes a closing NUL, hence the extra byte: 162 bytes of DER need 4 *
    // 54 + 1 = 217. The resize below drops it again.
    std::string out(static_cast<size_t>(4 * ((n + 2) / 3) + 1), '\0');
    const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), der, n);
    OPENSSL_free(der);
    out.resize(static_cast<size_t>(len));
    return out;
}

std::string RsaKey::Decrypt(const std::string& base64) const
{
    std::string raw(base64.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()),
                                  reinterpret_cast<const unsigned char*>(base64.data()),
                                  static_cast<int>(base64.size()));
    const int size = EVP_PKEY_get_size(key_);
    // Malformed Base64 gives -1 and ends here too. A full block of 128 bytes is 172 characters,
    // which decode to 129 with the padding counted, so the resize cuts one byte.
    if (n < size) return "<undecryptable>";
    raw.resize(static_cast<size_t>(size));  // EVP_DecodeBlock counts Base64 padding as bytes
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key_, nullptr);
    EVP_PKEY_decrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    std::string plain(512, '\0');
    size_t len = plain.size();
    const int ok = EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len,
                                    reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    EVP_PKEY_CTX_free(ctx);
    if (ok <= 0) return "<undecryptable>";
    plain.resize(len);
    return plain;
}

std::string StepAReply(const WinIdRecord& kv, const std::string& id)
{
    // The padding guarantees 40 characters even for an empty pcid2, and the last slice ends
    // exactly there, at 24 + 16.
    const wxString n = kv.pcid2 + wxString('0', 40);
    const wxString k1 = GetEncStr(kStepKey, n.Mid(0, 16), n.Mid(16, 16), false);
    const wxString k2 = GetEncStr(kStepIv, n.Mid(8, 16), n.Mid(24, 16), false);
    return R"({"r":"S","id":")" + id + R"(","k1":")" + Utf8(k1) + R"(","k2":")" + Utf8(k2) + R"("})";
}

ScriptedService::ScriptedService()
{
    server_.routes().Post(R"(/t/sve.*)", [this](const httplib::Request& req, httplib::Response& res) {
        Form f = ParseForm(req.body);
        Script script;
        {
            // The script is copied under the lock but run after it is released, so a script may
            // call On, Steps or Posts without a deadlock. The form is stored before f["step"] can
            // add an empty entry to the local copy.
            std::lock_guard<std::mutex> lock(mutex_);
            forms_.push_back(f);
            auto it = scripts_.find(f["step"]);
            if (it != scripts_.end()) script = it->second;
        }
        res.status = status_;
        res.set_content(script ? script(f) : std::string(R"({"r":"E","m":"unexpected"})"), "application/json");
    });
    server_.Start();
}

// A second call for the same step replaces the script, starting with the next post.
void ScriptedService::On(const std::string& step, Script s)
{
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_[step] = std::move(s);
}

// Returns copies in order of arrival. Forms sent without a step field match nothing, not even an
// empty name.
std::vector<Form> ScriptedService::Steps(const std::string& step) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Form> out;
    for (const Form& f : forms_) {
        auto it = f.find("step");
        if (it != f.end() && it->second == step) out.push_back(f);
    }
    return out;
}

size_t ScriptedService::Posts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return forms_.size();
}

FullLogonScript::FullLogonScript(ScriptedService& service, const WinIdRecord& v1, const RsaKey& rsa)
{
    // The service copies a script for each post, so the counter has to be shared. With a plain
    // captured int the increment would be lost with the copy, and step A would be answered with
    // "P" for ever.
    auto aCount = std::make_shared<int>(0);
    service.On("A", [aCount, v1](const Form&) {
        return ++*aCount == 1 ? std::string(R"({"r":"P","v":"1"})") : StepAReply(v1);
    });
    service.On("B", [](const Form&) { return std::string(R"({"r":"S"})"); });
    // Base64 may contain a plus, which form decoding turns into a space, so the key is sent
    // percent-encoded.
    const std::string pub = Utf8(UrlEncode(wxString(rsa.PublicBase64())));
    service.On("C", [pub](const Form&) { return R"({"r":"S","u":"TOKEN-9","pubkey":")" + pub + R"("})"; });
    service.On("D", [](const Form&) { return std::string(R"({"r":"S"})"); });
}

}  // namespace Testing
}  // namespace Tolvane
