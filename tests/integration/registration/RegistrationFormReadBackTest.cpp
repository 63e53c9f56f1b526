// The registration form read back as the service reads it, with the
// service's own OpenSSL code: every wrapped field opens under the key chain of
// session id and password digest to what the client meant, and nothing in the
// form carries the password, its digest or the PC's digests in the clear.
#include "exchanges/InitialSetting.h"
#include "exchanges/KeyChain.h"
#include "exchanges/Logon.h"

#include "../../../service/Crypto.h"
#include "../logon/LogonFixture.h"
#include "security/Ciphers.h"
#include "support/HttpFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// The chain as the service derives it, from the digest of the password's CP932 bytes.
std::vector<std::string> ServiceKeyChain(const std::string& jsessionid, const std::string& digest)
{
    // The four rounds fill key[1] to key[8], two links each. The odd link hashes the link before
    // it with the first 20 characters of the digest, the even one with the last 20. The
    // 16-character window slides by one per link within a round: round 0 cuts at 0 and 1, round 3
    // at 3 and 4. The furthest window ends at character 20 of a 40-digit hash, so it stays inside.
    std::vector<std::string> key(9);
    key[0] = jsessionid;
    for (size_t i = 0; i < 4; ++i) {
        key[2 * i + 1] = TolvaneService::Sha1Hex(key[2 * i] + digest.substr(0, 20)).substr(i, 16);
        key[2 * i + 2] = TolvaneService::Sha1Hex(key[2 * i + 1] + digest.substr(20, 20)).substr(i + 1, 16);
    }
    return key;
}

// A text that does not convert fails the running test but does not stop it.
std::string Cp932(const wxString& text)
{
    std::string out;
    EXPECT_TRUE(TolvaneService::Utf8ToCp932(Utf8(text), out));
    return out;
}

// Undoes the two layers from the outside in: RSA with the private key first, then AES on the text
// that comes out. A layer that fails returns its own marker instead of an empty string, so the
// failed comparison in the test names the layer that did not open.
std::string Open(const TolvaneService::RsaKeyPair& rsa, const std::string& value, const std::string& key,
                 const std::string& iv)
{
    std::string inner, plain;
    if (!TolvaneService::RsaDecryptBase64(rsa.privateKeyPem, value, inner)) return "<no RSA>";
    if (!TolvaneService::AesDecryptText(inner, key, iv, plain)) return "<no AES>";
    return plain;
}

}  // namespace

// Compares the client's BuildKeyChain link by link with ServiceKeyChain above, which is written
// separately. The sessions include an empty one and one with a semicolon inside, since the id goes
// into the first hash as it stands.
TEST(KeyChain, EachLinkIsAWindowOfTheDigestOfThePreviousOne)
{
    for (const wxString& session : {wxString(wxT("S")), wxString(), wxString(wxT("0a1B2c3D;x"))}) {
        SCOPED_TRACE(Utf8(session));
        const wxString digest = Sha1Hex(wxT("pass word"));
        const KeyChain chain = BuildKeyChain(session, digest);
        const std::vector<std::string> expected = ServiceKeyChain(Utf8(session), Utf8(digest));
        for (size_t i = 0; i < 9; ++i) EXPECT_EQ(Utf8(chain.key[i]), expected[i]) << "key " << i;
        // Starts at 1 because key[0] is the session id itself, of whatever length, while the later
        // links are 16-character windows.
        for (size_t i = 1; i < 9; ++i) EXPECT_EQ(chain.key[i].length(), 16u);
    }
}

TEST(RegistrationForm, EveryFieldOpensOnTheServiceSideToWhatTheClientMeant)
{
    ScopedAppData appData;
    ScopedNoEnvironmentProxy noProxy;
    SeamRecorder seams;
    FakePc pc("pc-readback");
    // The client is given only the public half; the private half stays with the test, which opens
    // the fields with it.
    const TolvaneService::RsaKeyPair rsa = TolvaneService::GenerateRsaKeyPair(2048);

    HttpTestServer service;
    service.routes().Post(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"r\":\"S\"}", "application/json");
    });
    service.Start();

    struct Case {
        const char* name;
        wxString user;
        wxString password;
        std::string session;  // empty: the endpoint has no ";jsessionid="
        wxString keyVersion;
        std::string sentVersion;
    } cases[] = {
        {"plain", wxT("taro"), wxT("Secret-Pass-77"), "SESS-9", wxT("2"), "2"},
        {"no session id", wxT("taro"), wxT("Secret-Pass-77"), "", wxT("1"), "1"},
        {"Japanese user ID, version with a fraction", wxT("山田太郎"), wxT("パス word 1"), "AbC123", wxT("3.0"), "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps the requests of the earlier cases, so the check below is for one more
        // than before, not for one.
        const size_t before = service.Requests().size();
        const std::string sve = service.Url("/r/sve") + (c.session.empty() ? "" : ";jsessionid=" + c.session);
        bool sent = false;
        wxString msg;
        ASSERT_TRUE(ExecRegist(wxString::FromUTF8(service.Url("/r/page")), wxString::FromUTF8(sve), wxT("/r/svh"),
                               c.user, c.password, wxString::FromUTF8(rsa.publicKeyBase64), wxT("UP-1"), c.keyVersion,
                               sent, msg))
            << Utf8(msg);
        EXPECT_TRUE(sent);
        ASSERT_EQ(service.Requests().size(), before + 1);
        const std::string body = service.Requests().back().body;
        const Form form = ParseForm(body);

        // The digest is taken over CP932 bytes. For the Japanese password the UTF-8 bytes would
        // give another digest, and with it another key chain.
        const std::string digest = TolvaneService::Sha1Hex(Cp932(c.password));
        const std::vector<std::string> key = ServiceKeyChain(c.session, digest);
        // The PC's digests belong to a key version, so they are worked out for the version that
        // goes out in p8: "3" in the last case, where the page said "3.0".
        const WinIdRecord kv = pc.Identify(wxString::FromUTF8(c.sentVersion));
        EXPECT_EQ(form.at("toid"), "m.MSetpc");
        EXPECT_EQ(form.at("p1"), "W");
        EXPECT_EQ(form.at("p2"), "I");
        EXPECT_EQ(Open(rsa, form.at("p3"), key[5], key[6]), Utf8(kv.pcid1));
        EXPECT_EQ(Open(rsa, form.at("p4"), key[7], key[8]), Utf8(kv.pcid2));
        EXPECT_EQ(form.at("p5"), "UP-1");
        EXPECT_EQ(Open(rsa, form.at("p6"), key[1], key[2]), Cp932(c.user));
        EXPECT_EQ(Open(rsa, form.at("p7"), key[3], key[4]), digest);
        EXPECT_EQ(form.at("p8"), c.sentVersion);
        // toid and p1 to p8 make nine, so an extra field would fail here.
        EXPECT_EQ(form.size(), 9u);

        // Both the raw body and the parsed fields are searched, because form encoding can change
        // how a secret looks: a password with a space would not be found in the body as typed.
        for (const std::string& secret : {Utf8(c.password), Cp932(c.password), digest, Utf8(kv.pcid1), Utf8(kv.pcid2)}) {
            EXPECT_EQ(body.find(secret), std::string::npos);
            for (const auto& field : form) EXPECT_EQ(field.second.find(secret), std::string::npos) << field.first;
        }
        ASSERT_FALSE(seams.browserStarts.empty());
        // The page address passed in was absolute and the svh address only a path, so the client
        // has to join the two before it starts the browser.
        EXPECT_EQ(seams.browserStarts.back().second, wxString::FromUTF8(service.Url("/r/svh?toid=m.MComp")));
    }
}

// The server here would answer success to any post, so the refusal has to come from the client
// itself, before it sends or opens anything.
TEST(RegistrationForm, AnUnusablePublicKeySendsNothing)
{
    ScopedAppData appData;
    ScopedNoEnvironmentProxy noProxy;
    SeamRecorder seams;
    FakePc pc("pc-readback");
    HttpTestServer service;
    service.routes().Post(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"r\":\"S\"}", "application/json");
    });
    service.Start();
    for (const wxString& pubkey : {wxString(), wxString(wxT("bm90IGEga2V5"))}) {
        bool sent = false;
        wxString msg;
        EXPECT_FALSE(ExecRegist(wxString::FromUTF8(service.Url("/r/page")),
                                wxString::FromUTF8(service.Url("/r/sve;jsessionid=S")), wxT("/r/svh"), wxT("taro"),
                                wxT("pw"), pubkey, wxT("U"), wxT("2"), sent, msg));
        EXPECT_FALSE(sent);
        EXPECT_EQ(msg, wxString(kLogonPublicKeyMessage));
    }
    // Checked once after both keys, as neither may leave a request or a browser start behind.
    EXPECT_TRUE(service.Requests().empty());
    EXPECT_TRUE(seams.browserStarts.empty());
}
