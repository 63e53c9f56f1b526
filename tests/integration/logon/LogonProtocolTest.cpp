// The logon against a scripted service on loopback: what each step posts, how
// the answers steer it, and every way it can fail.
#include "exchanges/Logon.h"
#include "exchanges/ExchangeSteps.h"

#include "LogonFixture.h"
#include "base/ServiceConfig.h"
#include "exchanges/ExchangeSteps.h"
#include "security/Ciphers.h"
#include "support/HttpFixtures.h"
#include "transport/JsonReply.h"
#include "transport/ServiceRequest.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// No step is expected to carry this as text: what step B posts, once deciphered, has to equal
// Sha1Hex of it.
const char kPassword[] = "pass word-1";

// Gives each test one fake PC, one scripted service and a recorder of browser starts and message
// boxes, so that a whole logon can run and be checked afterwards. Some tests loop with a new
// service per round, but seams is shared by the rounds, so they first clear the list they check.
class LogonProtocolTest : public ::testing::Test {
protected:
    // Runs one logon against the scripted service with the page's values.
    bool Logon(const wxString& version, wxString& errMsg)
    {
        // Dropped on return; a test that checks whether anything was sent calls ExecLogon itself.
        bool sent = false;
        return ExecLogon(wxString::FromUTF8(svc.Base() + "/t/svh?toid=login"), wxT("/t/sve;jsessionid=SID42"),
                         wxT("/t/svh"), wxT("taro"), kPassword, wxT("RK"), version, sent, errMsg);
    }

    ScopedAppData appData;
    FakePc pc{"pc-a"};
    SeamRecorder seams;
    ScriptedService svc;
};

}  // namespace

// A page announcing version 2 while the service settles on 1: step A is
// repeated with the version it names, then steps C and D register the newer
// identifier. Every field is checked as the service reads it.
TEST_F(LogonProtocolTest, KeyVersionSettledThenNewerVersionHandedOver)
{
    const WinIdRecord v1 = pc.Identify(wxT("1"));
    // The same PC under two key versions. Step A posts the first digest for the version it names,
    // so these two records tell the posts apart.
    const WinIdRecord v2 = pc.Identify(wxT("2"));
    RsaKey rsa;
    // The key chain of step D starts from the session id in the endpoint path. The second path has
    // none, and the logon still has to go through with the same fields.
    for (const wxString& urlSve : {wxString(wxT("/t/sve;jsessionid=SID42")), wxString(wxT("/t/sve"))}) {
        SCOPED_TRACE(Utf8(urlSve));
        // A new service has no recorded forms, so the exact counts below hold for each path on its
        // own.
        ScriptedService s;
        FullLogonScript script(s, v1, rsa);
        seams.browserStarts.clear();
        bool sent = false;
        wxString err;
        // The request key holds '+', '/' and '=', which have a meaning of their own in form posts
        // and addresses. The p3 checks show that it reaches the service unchanged.
        ASSERT_TRUE(ExecLogon(wxString::FromUTF8(s.Base() + "/t/svh?toid=login"), urlSve, wxT("/t/svh"),
                              wxT("taro"), kPassword, wxT("RK+1/="), wxT("2"), sent, err));
        EXPECT_TRUE(sent);
        EXPECT_TRUE(err.empty());

        auto a = s.Steps("A");
        ASSERT_EQ(a.size(), 2u);
        EXPECT_EQ(a[0]["p6"], "2");
        EXPECT_EQ(a[1]["p6"], "1");
        // Key and IV are the same for every logon, so the enciphered user ID can be computed once
        // and compared as text with both step-A posts and with step C.
        const std::string encUser = Utf8(GetEncStr(wxT("taro"), GetLogonCipherKey(), GetLogonCipherIv(), false));
        for (const Form& f : a) {
            EXPECT_EQ(f.at("p1"), encUser);
            EXPECT_EQ(f.at("p3"), "RK+1/=");
            EXPECT_EQ(f.at("p4"), "W");
            EXPECT_EQ(f.at("p5"), "I");
            EXPECT_EQ(f.at("toid"), "w.WSign");
        }
        // The digest has to change together with p6: the PC is identified again for the version
        // the service named. Repeating the post with only p6 altered would fail the second of
        // these checks.
        EXPECT_EQ(Utf8(GetDecStr(wxString::FromUTF8(a[0]["p2"]), GetLogonCipherKey(), GetLogonCipherIv())),
                  Utf8(v2.pcid1));
        EXPECT_EQ(Utf8(GetDecStr(wxString::FromUTF8(a[1]["p2"]), GetLogonCipherKey(), GetLogonCipherIv())),
                  Utf8(v1.pcid1));

        auto b = s.Steps("B");
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0]["p1"], "LID-7");
        // The client gets this key pair only from the step-A answer, where it is enciphered under
        // the PC's second digest. Deciphering p2 with it therefore also proves that the client
        // unwrapped that answer correctly.
        EXPECT_EQ(Utf8(GetDecStr(wxString::FromUTF8(b[0]["p2"]), kStepKey, kStepIv)), Utf8(Sha1Hex(kPassword)));
        EXPECT_EQ(b[0]["p3"], "RK+1/=");
        EXPECT_EQ(b[0]["p4"], "1");

        auto c = s.Steps("C");
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0]["p1"], encUser);
        EXPECT_EQ(c[0]["p2"], "W");
        EXPECT_EQ(c[0]["p3"], "I");

        auto d = s.Steps("D");
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0]["p1"], "W");
        EXPECT_EQ(d[0]["p2"], "I");
        // The token and, in p9, the ID are not among the arguments of ExecLogon. They can only
        // have come from earlier answers, so these checks show that the client carries them
        // forward.
        EXPECT_EQ(d[0]["p5"], "TOKEN-9");
        EXPECT_EQ(d[0]["p8"], "2");
        EXPECT_EQ(d[0]["p9"], "LID-7");
        EXPECT_EQ(d[0]["p11"], "1");
        // Each wrapped value is the AES Base64 of a digest or ID with its final line feed.
        for (const char* p : {"p3", "p4", "p7", "p10"}) {
            SCOPED_TRACE(p);
            // A 1024-bit RSA key gives a 128-byte block. Base64 turns that into 43 groups of 4
            // characters, so 172, with no line breaks inside.
            EXPECT_EQ(d[0][p].size(), 172u);
            std::string plain = rsa.Decrypt(d[0][p]);
            // A digest is 40 hex characters, which AES pads to 48 bytes; that is 64 Base64
            // characters, and the line feed makes 65. A value that cannot be decrypted comes back
            // as "<undecryptable>", 15 characters, and fails here.
            EXPECT_EQ(plain.size(), 65u);
            EXPECT_EQ(plain.back(), '\n');
        }
        // Checked apart from the others because no fixed length is expected of p6, only the final
        // line feed.
        EXPECT_EQ(rsa.Decrypt(d[0]["p6"]).back(), '\n');
        // The old and the new first digest differ, so their wrapped forms do too.
        EXPECT_NE(rsa.Decrypt(d[0]["p3"]), rsa.Decrypt(d[0]["p10"]));

        // One start for the whole logon. The address keeps the scheme, host and port of the page,
        // drops its path and query, and carries the request key unescaped.
        ASSERT_EQ(seams.browserStarts.size(), 1u);
        EXPECT_EQ(seams.browserStarts[0].second,
                  wxString::FromUTF8(s.Base() + "/t/svh?reqkey=RK+1/=&toid=w.WRtnResult&cl=sa"));
    }
}

// Versions that are not newer, or not whole numbers, go straight to the hand-back.
TEST_F(LogonProtocolTest, NoHandOverUnlessThePageVersionIsNewer)
{
    const wxString versions[] = {wxT("1"), wxT("2.0"), wxT("x")};
    for (const wxString& v : versions) {
        SCOPED_TRACE(Utf8(v));
        ScriptedService s;
        // The client identifies the PC under the prepared version, not under the page's raw text.
        // The record must be made the same way, or the key pair in the answer would be enciphered
        // under a digest the client does not use.
        const WinIdRecord kv = pc.Identify(PrepareKeyVersion(v));
        s.On("A", [&](const Form&) { return StepAReply(kv); });
        s.On("B", [](const Form&) { return std::string(R"({"r":"S"})"); });
        seams.browserStarts.clear();
        bool sent = false;
        wxString err;
        // The user ID is two blanks, which is accepted: the input check refuses an empty ID, not a
        // blank one.
        EXPECT_TRUE(ExecLogon(wxString::FromUTF8(s.Base() + "/t/svh"), wxT("/t/sve"), wxT("/t/svh"), wxT("  "),
                              kPassword, wxT("R"), v, sent, err));
        ASSERT_EQ(s.Steps("A").size(), 1u);
        EXPECT_EQ(s.Steps("A")[0]["p6"], Utf8(PrepareKeyVersion(v)));
        EXPECT_EQ(s.Steps("C").size(), 0u);
        EXPECT_EQ(seams.browserStarts.size(), 1u);
    }
}

// The page says 2 and each answer names 1, so from the second post on the service asks for the
// version it has just been given. Only the bound on answers ends this.
TEST_F(LogonProtocolTest, ServiceThatKeepsAskingForAnotherVersionIsStopped)
{
    svc.On("A", [](const Form&) { return std::string(R"({"r":"P","v":"1"})"); });
    wxString err;
    EXPECT_FALSE(Logon(wxT("2"), err));
    EXPECT_EQ(err, wxString(kLogonKeyVersionLoopMessage));
    // Each post gets one answer and the first one counts, so the number of posts equals the limit,
    // not the limit plus one.
    EXPECT_EQ(svc.Steps("A").size(), static_cast<size_t>(kLogonMaxKeyVersionAnswers));
    EXPECT_EQ(svc.Steps("B").size(), 0u);
    EXPECT_TRUE(seams.browserStarts.empty());
}

// The service's refusal in any step reaches the user, decoded and with line breaks.
TEST_F(LogonProtocolTest, RefusalInEachStepShowsTheServiceMessage)
{
    const WinIdRecord v1 = pc.Identify(wxT("1"));
    const std::string refusal = R"({"r":"E","m":"%E8%AA%8D%E8%A8%BC%E5%A4%B1%E6%95%97<br/>%E5%86%8D%E8%A9%A6%E8%A1%8C"})";
    const wxString shown = wxString::FromUTF8("認証失敗\n再試行");
    // In the first four rows the named step refuses. In the last two failingStep is empty, so no
    // step refuses, and the logon fails because a step-C answer marked "S" lacks its token ("u")
    // or its key ("pubkey").
    struct Case {
        const char* failingStep;
        const char* stepC;  // step-C answer when C is not the failing step
        wxString expected;
    } cases[] = {
        {"A", "", shown},
        {"B", "", shown},
        {"C", "", shown},
        {"D", "", shown},
        // Step C without its token or key fails with the service's (possibly empty) message.
        {"", R"({"r":"S","pubkey":"QUJD","m":"no%20token"})", wxT("no token")},
        {"", R"({"r":"S","u":"T","m":"no%20key"})", wxT("no key")},
    };
    RsaKey rsa;
    // Base64 can hold '+' and '/', so the key is URL-encoded like other texts of the service. The
    // row for step D gets that far only if the client decodes it back to a usable key.
    const std::string goodC = R"({"r":"S","u":"T","pubkey":")" + Utf8(UrlEncode(wxString(rsa.PublicBase64()))) + R"("})";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failingStep) + c.stepC);
        ScriptedService s;
        const std::string failing = c.failingStep;
        const std::string stepC = *c.stepC ? std::string(c.stepC) : goodC;
        // Starts at 0 for each row. The first step A is answered with "P" and version 1, the
        // second with key material, so the page's version 2 is newer than the settled one. Without
        // that, steps C and D would not run and their refusals could not be tested.
        int aCount = 0;
        s.On("A", [&](const Form&) {
            if (failing == "A") return refusal;
            // The literal is wrapped in std::string because all returns of a lambda without a
            // stated return type must have the same type.
            return ++aCount == 1 ? std::string(R"({"r":"P","v":"1"})") : StepAReply(v1);
        });
        s.On("B", [&](const Form&) { return failing == "B" ? refusal : std::string(R"({"r":"S"})"); });
        s.On("C", [&](const Form&) { return failing == "C" ? refusal : stepC; });
        s.On("D", [&](const Form&) { return failing == "D" ? refusal : std::string(R"({"r":"S"})"); });
        seams.browserStarts.clear();
        bool sent = false;
        wxString err;
        EXPECT_FALSE(ExecLogon(wxString::FromUTF8(s.Base() + "/t/svh"), wxT("/t/sve;jsessionid=S"), wxT("/t/svh"),
                               wxT("taro"), kPassword, wxT("R"), wxT("2"), sent, err));
        EXPECT_EQ(err, c.expected);
        EXPECT_TRUE(seams.browserStarts.empty());
    }
}

// Failures that leave nothing to add (already shown, or silent by design) and
// failures the client explains itself.
TEST_F(LogonProtocolTest, BrokenAnswers)
{
    struct Case {
        const char* name;
        std::string stepA;
        int status;
        wxString errStart;   // expected start of errMsg (empty: errMsg stays empty, a box told the user)
        size_t boxes;        // message boxes shown inside the exchange
    } cases[] = {
        {"not JSON", "<html>", 200, wxString(kUnreadableReplyMessage), 0},
        {"not an object", "[1]", 200, wxString(kExchangeFailedMessage), 0},
        {"key version not a number", R"({"r":"P","v":"x"})", 200, wxString(kExchangeFailedMessage), 0},
        {"key material garbage", R"({"r":"S","id":"1","k1":"bm9pc2U=","k2":"bm9pc2U="})", 200,
         wxString(kLogonKeyMaterialMessage), 0},
        {"key material missing", R"({"r":"S","id":"1"})", 200, wxString(kLogonKeyMaterialMessage), 0},
        {"HTTP error", R"({"r":"S"})", 500, wxString(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedService s;
        // Applies to every answer of this service. In the row with status 500 the body says "S",
        // so the row also shows that the body of a failed request does not count as success.
        s.Status(c.status);
        s.On("A", [&](const Form&) { return c.stepA; });
        seams.messages.clear();
        bool sent = false;
        wxString err;
        EXPECT_FALSE(ExecLogon(wxString::FromUTF8(s.Base() + "/t/svh"), wxT("/t/sve"), wxT("/t/svh"), wxT("taro"),
                               kPassword, wxT("R"), wxT("1"), sent, err));
        // Stays true although the logon failed: the post went out, and only its answer was
        // unusable.
        EXPECT_TRUE(sent);
        EXPECT_TRUE(err.StartsWith(c.errStart)) << Utf8(err);
        // Every text starts with the empty one, so the check above proves nothing for a row
        // without errStart. This one does.
        if (c.errStart.empty()) {
            EXPECT_TRUE(err.empty()) << Utf8(err);
        }
        EXPECT_EQ(seams.messages.size(), c.boxes);
        // One post and no more: a broken answer is not followed by another attempt.
        EXPECT_EQ(s.Steps("A").size(), 1u);
        EXPECT_EQ(s.Steps("B").size(), 0u);
        EXPECT_TRUE(seams.browserStarts.empty());
    }
}

// The page version is 2 and the service settles on 1, which is what brings the logon to step C.
TEST_F(LogonProtocolTest, UnusablePublicKeyStopsBeforeStepD)
{
    RsaKey rsa;
    FullLogonScript script(svc, pc.Identify(wxT("1")), rsa);
    // Takes the place of the step-C answer set by FullLogonScript; the other steps keep theirs.
    // Token and key are both present, so this is not the case of a missing value: the key itself
    // is unusable, and the message is the client's, not the service's.
    svc.On("C", [](const Form&) { return std::string(R"({"r":"S","u":"T","pubkey":"bm90IGEga2V5"})"); });
    wxString err;
    EXPECT_FALSE(Logon(wxT("2"), err));
    EXPECT_EQ(err, wxString(kLogonPublicKeyMessage));
    EXPECT_EQ(svc.Steps("D").size(), 0u);
    EXPECT_TRUE(seams.browserStarts.empty());
}

// No step is scripted, since neither row should get as far as a post. Errors the client finds by
// itself carry the prefix "M:" before their text.
TEST_F(LogonProtocolTest, InputCheckedBeforeAnythingIsSent)
{
    struct Case {
        const wchar_t* userId;
        const wchar_t* password;
        const wchar_t* err;
    } cases[] = {
        {L"", L"p", L"M:ユーザIDが入力されていません。"},
        {L"u", L"", L"M:パスワードが入力されていません。"},
    };
    for (const Case& c : cases) {
        bool sent = false;
        wxString err;
        EXPECT_FALSE(ExecLogon(wxString::FromUTF8(svc.Base() + "/t/svh"), wxT("/t/sve"), wxT("/t/svh"), c.userId,
                               c.password, wxT("R"), wxT("1"), sent, err));
        EXPECT_EQ(err, wxString(c.err));
        EXPECT_FALSE(sent);
    }
    // The service is the fixture's and keeps counting across the rows, so one check after the loop
    // covers both.
    EXPECT_EQ(svc.Posts(), 0u);
}

// A page whose paths would send the logon, or the browser with the one-time
// request key, to another host (or put an option on the browser's command
// line) is refused before anything is sent.
TEST_F(LogonProtocolTest, ForgedServicePathsAreRefusedBeforeAnythingIsSent)
{
    RsaKey rsa;
    // With the full script in place the service is ready to answer every step, so a path that
    // slipped through would show up as a post.
    FullLogonScript script(svc, pc.Identify(wxT("1")), rsa);
    // Each row pairs one bad path with one good one, so either path alone has to be enough for a
    // refusal. A path is appended directly to scheme, host and port: with a leading '@', these
    // would turn into user information and the name after it into the host.
    const struct {
        const char* name;
        const wchar_t* urlSve;
        const wchar_t* urlSvh;
    } cases[] = {
        {"hand-back path naming another host as user information", L"/t/sve", L"@evil.example/x"},
        {"hand-back path naming another host", L"/t/sve", L"//evil.example/x"},
        {"hand-back path with an option after a blank", L"/t/sve", L"/t/svh --flag"},
        {"hand-back path with a line feed", L"/t/sve", L"/t/svh\n--flag"},
        {"hand-back path without its slash", L"/t/sve", L"t/svh"},
        {"empty hand-back path", L"/t/sve", L""},
        {"endpoint path naming another host", L"@evil.example/sve", L"/t/svh"},
        {"endpoint path with a tab", L"/t/sve\t", L"/t/svh"},
        {"endpoint path with an ideographic space", L"/t/sve\u3000", L"/t/svh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool sent = false;
        wxString err;
        EXPECT_FALSE(ExecLogon(wxString::FromUTF8(svc.Base() + "/t/svh?toid=login"), c.urlSve, c.urlSvh,
                               wxT("taro"), kPassword, wxT("RK"), wxT("1"), sent, err));
        EXPECT_EQ(err, wxString(kServicePathMessage));
        EXPECT_FALSE(sent);
    }
    EXPECT_EQ(svc.Posts(), 0u);
    EXPECT_TRUE(seams.browserStarts.empty());
    EXPECT_TRUE(seams.messages.empty());
}

// Checks IsJoinableServicePath and JoinServiceAddress against one table, because they must agree
// on every path.
TEST(LogonAddresses, ServicePathsJoinedToAHost)
{
    // A joinable path starts with exactly one slash and holds no blank or control character, which
    // includes DEL and the no-break space. An '@' is harmless once a slash stands before it, and
    // "/" alone is enough.
    const struct {
        const wchar_t* path;
        bool joinable;
    } cases[] = {
        {L"/tolvane/svh", true},
        {L"/", true},
        {L"/tolvane/sve;jsessionid=ABC", true},
        {L"/a/@evil.example/x", true},  // stays a path of the same host
        {L"@evil.example/x", false},
        {L"//evil.example/x", false},
        {L"///x", false},
        {L"svh", false},
        {L"", false},
        {L"\\evil.example/x", false},
        {L"/svh --flag", false},
        {L"/svh\r\n", false},
        {L"/svh\x7F", false},
        {L"/svh\u00A0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wxString(c.path).utf8_string());
        EXPECT_EQ(IsJoinableServicePath(c.path), c.joinable);
        // Filled beforehand so that a refusal can be seen to leave the caller's address as it was.
        wxString address = wxT("unchanged");
        wxString err;
        EXPECT_EQ(JoinServiceAddress(wxT("https://sso.example:8443/t/svh?toid=login"), c.path, address, err),
                  c.joinable);
        EXPECT_EQ(address, c.joinable ? wxT("https://sso.example:8443") + wxString(c.path) : wxString(wxT("unchanged")));
        EXPECT_EQ(err, c.joinable ? wxString() : wxString(kServicePathMessage));
    }
}

// The page address comes with port, path and query, as a bare host, and as a host with a slash.
// Only the server part is kept, so the slash in the last one does not double with the slash of the
// path.
TEST(LogonAddresses, HandBackAddressIsBuiltOnTheServerPart)
{
    const struct {
        const wchar_t* url;
        const wchar_t* svh;
        const wchar_t* reqkey;
        const wchar_t* expected;
    } cases[] = {
        {L"https://h.example:8443/x/svh?toid=login", L"/x/svh", L"K", L"https://h.example:8443/x/svh?reqkey=K&toid=w.WRtnResult&cl=sa"},
        {L"http://h", L"/x/svh", L"K", L"http://h/x/svh?reqkey=K&toid=w.WRtnResult&cl=sa"},
        // The request key goes back exactly as the page gave it.
        {L"http://h/", L"/svh", L"a b&c", L"http://h/svh?reqkey=a b&c&toid=w.WRtnResult&cl=sa"},
    };
    for (const auto& c : cases) EXPECT_EQ(LogonHandBackAddress(c.url, c.svh, c.reqkey), wxString(c.expected));
}
