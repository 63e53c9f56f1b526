// The logon exchange "w.WSign" against the real service: the paths that let a user in, and
// every check that must keep one out.
#include "ServiceFixture.h"

#include <iconv.h>

using namespace ServiceTests;

namespace {

// Drives the logon exchange from the client's side against a running service. A test fetches a
// logon page, whose request key and session address accompany the later steps. Step A names the
// user, PC and key version, and its reply supplies the id and keys with which step B proves the
// password. After that the page can be handed back, or steps C and D can move the PC to a newer
// key version. The fixture registers one PC for alice under version 2 before a test body runs, so
// tests that register more build on that. The last test runs outside the fixture, with a service
// and settings file of its own.
class Logon : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        registerPc("alice", 2, pcA2);
    }
    const Pc pcA2 = MakePc("alice-pc", 2);
};

// Converts through a buffer of twice the input plus four bytes, which leaves room for the result
// without a second iconv call. For "山田" the input is 6 bytes, the buffer 16, and the result 4.
std::string ToCp932(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    std::string in = utf8, out(utf8.size() * 2 + 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // iconv lowers ol by the bytes it writes, so size minus ol is the length of the result;
    // without the cut the string would keep its trailing zero bytes and give another digest.
    out.resize(out.size() - ol);
    return out;
}

TEST_F(Logon, RightUserPcAndPasswordReachTheHandBackOnce) {
    const LogonPage page = talk->logonPage();
    ASSERT_FALSE(page.reqkey.empty());
    ASSERT_FALSE(page.jsessionid().empty());
    EXPECT_EQ(page.version, "2");

    const auto a = talk->stepA(page, "alice", pcA2, "2");
    ASSERT_TRUE(Accepted(a));
    EXPECT_FALSE(Str(a, "id").empty());
    // Step B takes the reply of step A because the id and the enciphered step keys in it are
    // needed to send the password digest.
    ASSERT_TRUE(Accepted(talk->stepB(page, a, pcA2, "alice-pw", "2")));

    const std::string handBack = page.svh + "?reqkey=" + page.reqkey + "&toid=w.WRtnResult&cl=sa";
    int status = 0;
    const std::string body = talk->get(handBack, &status);
    EXPECT_EQ(status, 200);
    EXPECT_NE(body.find("ログインしました"), std::string::npos);

    // The request key is spent: neither the page nor its logon can be used again.
    talk->get(handBack, &status);
    EXPECT_EQ(status, 403);
    EXPECT_TRUE(Refused(talk->stepA(page, "alice", pcA2, "2"), kRequestInvalid));
}

TEST_F(Logon, HandBackLinksOnlyWebTargets) {
    struct Case {
        std::string ref;
        bool linked;
    } cases[] = {
        {svc->baseUrl() + "/site/gateway?a=1&b=<2>", true},
        {"javascript:alert(1)//", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        // Without UrlEncode the "&b=" inside the address would end the ref field and start a field
        // of its own.
        const LogonPage page =
            ReadLogonPage(talk->post("/tolvane/gateway", "toid=gateway&ref=" + UrlEncode(c.ref)));
        const auto a = talk->stepA(page, "alice", pcA2, "2");
        ASSERT_TRUE(Accepted(talk->stepB(page, a, pcA2, "alice-pw", "2")));
        const std::string body =
            talk->get(page.svh + "?reqkey=" + page.reqkey + "&toid=w.WRtnResult&cl=sa");
        // The search result is compared with c.linked, so one line covers both outcomes: the
        // escaped link must be there in the first case and absent in the second.
        EXPECT_EQ(body.find("href=\"" + svc->baseUrl() + "/site/gateway?a=1&amp;b=&lt;2&gt;\"") !=
                      std::string::npos,
                  c.linked);
        EXPECT_EQ(body.find("javascript:"), std::string::npos);
        EXPECT_EQ(body.find("<2>"), std::string::npos);
    }
}

// Step A succeeds here but no password follows, so the page must still answer 403. A request key
// that was never issued gets the same status.
TEST_F(Logon, HandBackNeedsAPasswordFirst) {
    const LogonPage page = talk->logonPage();
    ASSERT_TRUE(Accepted(talk->stepA(page, "alice", pcA2, "2")));
    int status = 0;
    talk->get(page.svh + "?reqkey=" + page.reqkey + "&toid=w.WRtnResult&cl=sa", &status);
    EXPECT_EQ(status, 403);
    talk->get(page.svh + "?reqkey=unknown&toid=w.WRtnResult&cl=sa", &status);
    EXPECT_EQ(status, 403);
}

TEST_F(Logon, StepARefusesWhatItCannotVouchFor) {
    // Bob's PC has to be registered, or the "another user's PC" case would only repeat the
    // "unregistered PC" one. Both expect the same message, so the reply does not tell whether
    // somebody else owns the PC.
    registerPc("bob", 2, MakePc("bob-pc", 2));
    struct Case {
        const char* name;
        std::string user;
        Pc pc;
        std::string p6;
        bool otherSession;
        const char* message;
    } cases[] = {
        {"unknown user", "carol", pcA2, "2", false, kBadUserOrPassword},
        {"unregistered PC", "alice", MakePc("stranger", 2), "2", false, kTerminalUnknown},
        {"another user's PC", "alice", MakePc("bob-pc", 2), "2", false, kTerminalUnknown},
        {"key version out of range", "alice", pcA2, "7", false, kCannotProceed},
        {"key version not a number", "alice", pcA2, "2.0", false, kCannotProceed},
        {"session id of another page", "alice", pcA2, "2", true, kRequestInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogonPage page = talk->logonPage();
        // Only the session address is swapped; the request key stays that of the first page. Both
        // values are genuine, and the refusal comes from their not belonging together.
        if (c.otherSession) page.sve = talk->logonPage().sve;
        EXPECT_TRUE(Refused(talk->stepA(page, c.user, c.pc, c.p6), c.message));
    }
    // The reverse of the swap above: the session is genuine and the request key was never issued.
    LogonPage forged = talk->logonPage();
    forged.reqkey = "forged";
    EXPECT_TRUE(Refused(talk->stepA(forged, "alice", pcA2, "2"), kRequestInvalid));
}

TEST_F(Logon, WrongPasswordRefusedAndEachLogonIdAnswersOnePassword) {
    const LogonPage page = talk->logonPage();
    const auto a = talk->stepA(page, "alice", pcA2, "2");
    ASSERT_TRUE(Accepted(a));
    // The failed attempt uses up the id from step A, which is why the right password is refused
    // just below with kRequestInvalid and not with the password message.
    EXPECT_TRUE(Refused(talk->stepB(page, a, pcA2, "wrong", "2"), kBadUserOrPassword));
    // Replaying the id with the right password does not help ...
    EXPECT_TRUE(Refused(talk->stepB(page, a, pcA2, "alice-pw", "2"), kRequestInvalid));
    // ... but a new step A on the same page does, as after a typo in the login dialog.
    const auto again = talk->stepA(page, "alice", pcA2, "2");
    ASSERT_TRUE(Accepted(again));
    EXPECT_TRUE(Accepted(talk->stepB(page, again, pcA2, "alice-pw", "2")));
}

TEST_F(Logon, StepBChecksItsPageAndKeyVersion) {
    struct Case {
        const char* name;
        bool otherReqkey;
        std::string p4;
        const char* message;
    } cases[] = {
        {"request key of another page", true, "2", kRequestInvalid},
        {"key version other than step A's", false, "1", kCannotProceed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogonPage page = talk->logonPage();
        const auto a = talk->stepA(page, "alice", pcA2, "2");
        ASSERT_TRUE(Accepted(a));
        // The key is swapped after step A has been accepted, so the mismatch first appears in step
        // B. Swapping it earlier would make step A fail and leave step B untested.
        if (c.otherReqkey) page.reqkey = talk->logonPage().reqkey;
        EXPECT_TRUE(Refused(talk->stepB(page, a, pcA2, "alice-pw", c.p4), c.message));
    }
}

TEST_F(Logon, PasswordChangedByAdministratorTakesEffect) {
    admin({"set-password", "alice", "new-pw"});
    const LogonPage page = talk->logonPage();
    auto a = talk->stepA(page, "alice", pcA2, "2");
    EXPECT_TRUE(Refused(talk->stepB(page, a, pcA2, "alice-pw", "2"), kBadUserOrPassword));
    // A second step A is needed because the refused password has spent the first id; the page
    // itself can still be used.
    a = talk->stepA(page, "alice", pcA2, "2");
    EXPECT_TRUE(Accepted(talk->stepB(page, a, pcA2, "new-pw", "2")));
}

// The administrator's command gets the name and password in UTF-8, while the client sends CP932
// bytes. The logon succeeds only if the service brings the two together, for the user id in step A
// and for the password digest in step B.
TEST_F(Logon, JapaneseUserIdArrivesInTheClientsCodePage) {
    const std::string user = "山田";
    admin({"add-user", user, "パス-1"});
    const Pc pc = MakePc("yamada-pc", 2);
    registerPc(user, 2, pc);
    const LogonPage page = talk->logonPage();
    const auto a = talk->stepA(page, ToCp932(user), pc, "2");
    ASSERT_TRUE(Accepted(a));
    // The digest is over the password's CP932 bytes too.
    const std::string pcidnum2 = pc.pcid2;
    // The two slices for k2 start 8 characters after those for k1: k1 is deciphered with
    // characters 0-15 as key and 16-31 as IV, k2 with 8-23 and 24-39. The second digest therefore
    // has to be at least 40 characters long.
    const std::string k1 = DecText(Str(a, "k1"), pcidnum2.substr(0, 16), pcidnum2.substr(16, 16));
    const std::string k2 = DecText(Str(a, "k2"), pcidnum2.substr(8, 16), pcidnum2.substr(24, 16));
    const auto b = ParseObject(talk->post(
        page.sve, Form({{"p1", Str(a, "id")},
                        {"p2", EncText(Sha1Hex(ToCp932("パス-1")), k1, k2)},
                        {"p3", page.reqkey},
                        {"p4", "2"},
                        {"step", "B"},
                        {"toid", "w.WSign"}})));
    EXPECT_TRUE(Accepted(b));
}

// A PC known only under an older key version: the service sends the client there ("P"), and
// steps C and D then move the PC to the page's version.
TEST_F(Logon, OlderPcIsRetriedAtItsVersionAndReKeyed) {
    // One PC seen under two key versions. Only the version 1 digests are registered, so the first
    // step A, sent with those of version 2, finds no match and is answered with "P" and version 1.
    const Pc old1 = MakePc("old-pc", 1), new2 = MakePc("old-pc", 2);
    registerPc("alice", 1, old1);
    const LogonPage page = talk->logonPage();
    ASSERT_EQ(page.version, "2");

    const auto p = talk->stepA(page, "alice", new2, "2");
    ASSERT_EQ(Str(p, "r"), "P");
    ASSERT_EQ(Str(p, "v"), "1");
    const auto a = talk->stepA(page, "alice", old1, "1");
    ASSERT_TRUE(Accepted(a));
    ASSERT_TRUE(Accepted(talk->stepB(page, a, old1, "alice-pw", "1")));
    const auto c = talk->stepC(page, "alice");
    ASSERT_TRUE(Accepted(c));
    ASSERT_FALSE(Str(c, "u").empty());
    ASSERT_FALSE(Str(c, "pubkey").empty());
    // Step D needs the replies of both step A and step C, as well as the old and the new digests,
    // so it can only follow a complete logon on the same page.
    ASSERT_TRUE(Accepted(talk->stepD(page, a, c, "alice", "alice-pw", old1, new2, "1", "2")));
    // The token and key pair of step C serve one step D.
    EXPECT_TRUE(Refused(talk->stepD(page, a, c, "alice", "alice-pw", old1, new2, "1", "2"),
                        kRequestInvalid));

    const std::string terminals = admin({"terminals", "alice"});
    // The listing shows the key version before the digest. Finding "2" with the new digest and no
    // trace of the old one shows that the entry was replaced, not added to.
    EXPECT_NE(terminals.find("2 " + new2.pcid1), std::string::npos) << terminals;
    EXPECT_EQ(terminals.find(old1.pcid1), std::string::npos) << terminals;
    const LogonPage next = talk->logonPage();
    EXPECT_TRUE(Accepted(talk->stepA(next, "alice", new2, "2")));
}

// Each row spoils one thing in an otherwise valid step D, so the message can be traced to that
// check.
TEST_F(Logon, StepDRefusesAnythingButTheLoggedOnPc) {
    const Pc old1 = MakePc("old-pc", 1), new2 = MakePc("old-pc", 2);
    registerPc("alice", 1, old1);
    struct Case {
        const char* name;
        std::string user;
        std::string password;
        Pc oldPc;
        std::string oldKv;
        std::string newKv;
        const char* message;
    } cases[] = {
        {"old digest of another PC", "alice", "alice-pw", MakePc("x", 1), "1", "2", kTerminalUnknown},
        {"other password", "alice", "other", old1, "1", "2", kCannotProceed},
        {"no newer version", "alice", "alice-pw", old1, "1", "1", kCannotProceed},
        {"old version not step A's", "alice", "alice-pw", old1, "2", "3", kCannotProceed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page and steps A to C are repeated for every row, since step C's token and keys
        // serve a single step D.
        const LogonPage page = talk->logonPage();
        const auto a = talk->stepA(page, "alice", old1, "1");
        ASSERT_TRUE(Accepted(a));
        ASSERT_TRUE(Accepted(talk->stepB(page, a, old1, "alice-pw", "1")));
        const auto cr = talk->stepC(page, "alice");
        ASSERT_TRUE(Accepted(cr));
        EXPECT_TRUE(Refused(talk->stepD(page, a, cr, c.user, c.password, c.oldPc, new2, c.oldKv,
                                        c.newKv),
                            c.message));
    }
    // After the four refusals the PC must still be listed under version 1; a refused step D may
    // not change the registration.
    EXPECT_NE(admin({"terminals", "alice"}).find("1 " + old1.pcid1), std::string::npos);
}

TEST_F(Logon, StepCNeedsAPasswordProvedOnThatSession) {
    const LogonPage page = talk->logonPage();
    EXPECT_TRUE(Refused(talk->stepC(page, "alice"), kRequestInvalid));
    const auto a = talk->stepA(page, "alice", pcA2, "2");
    ASSERT_TRUE(Accepted(talk->stepB(page, a, pcA2, "alice-pw", "2")));
    // The password has been proved by now, but on the first page's session. A second page for the
    // same user gains nothing from it, while the first page still gets its step C.
    LogonPage other = talk->logonPage();
    EXPECT_TRUE(Refused(talk->stepC(other, "alice"), kRequestInvalid));
    EXPECT_TRUE(Accepted(talk->stepC(page, "alice")));
}

// Retries for "P" name each version the user has a PC under at most once, so a client that
// follows them ends with a refusal instead of circling.
TEST_F(Logon, KeyVersionRetriesEnd) {
    // Together with the fixture's PC, alice now has one under each of versions 1, 2 and 3.
    registerPc("alice", 1, MakePc("a1", 1));
    registerPc("alice", 3, MakePc("a3", 3));
    const LogonPage page = talk->logonPage();
    std::string kv = "2";
    std::vector<std::string> asked;
    picojson::object reply;
    // The run starts at version 2, is sent to 3, then to 1, and is refused in the third round. The
    // limit of six rounds keeps the test from hanging if the service went on answering "P".
    for (int round = 0; round < 6; ++round) {
        reply = talk->stepA(page, "alice", MakePc("stranger", 0), kv);
        if (Str(reply, "r") != "P") break;
        kv = Str(reply, "v");
        asked.push_back(kv);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"3", "1"}));
    EXPECT_TRUE(Refused(reply, kTerminalUnknown));
}

TEST_F(Logon, CurrentKeyVersionIsWhatPagesAnnounce) {
    admin({"set-key-version", "3"});
    EXPECT_EQ(talk->logonPage().version, "3");
    int status = 0;
    // This call takes the exit status because the command is expected to fail; the page fetched
    // afterwards must still announce 3, so a rejected version leaves the setting alone.
    svc->admin({"set-key-version", "4"}, &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(talk->logonPage().version, "3");
}

TEST_F(Logon, MalformedPostsGetAnHttpError) {
    const LogonPage page = talk->logonPage();
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"no toid", "step=A&p1=x"},
        {"unknown toid", "toid=w.Nothing&step=A"},
        {"unknown step", "toid=w.WSign&step=Z"},
        {"step A without fields", "toid=w.WSign&step=A&p1=x"},
        {"step D without fields", "toid=w.WSign&step=D&p5=x"},
        {"not a form", "\x01\x02{]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int status = 0;
        talk->post(page.sve, c.body, &status);
        EXPECT_EQ(status, 400);
    }
    // Garbage inside well-formed fields is a refusal, and the service lives on.
    const auto reply = ParseObject(talk->post(
        page.sve, Form({{"p1", "%%%"}, {"p2", "AAAA"}, {"p3", page.reqkey}, {"p4", "W"},
                        {"p5", "I"}, {"p6", "2"}, {"step", "A"}, {"toid", "w.WSign"}})));
    EXPECT_TRUE(Refused(reply, kCannotProceed));
    // The same page is used again on purpose: a step A refused for garbage must not spend its
    // request key.
    EXPECT_TRUE(Accepted(talk->stepA(page, "alice", pcA2, "2")));
}

TEST_F(Logon, StateSurvivesARestart) {
    // The page is fetched before the restart and used after it, so its request key and session
    // must outlast the process, as must the user and the PC registration.
    const LogonPage page = talk->logonPage();
    svc->restart();
    // The talker is built again from the address the service reports after the restart.
    talk = std::make_unique<Talker>(svc->baseUrl());
    const auto a = talk->stepA(page, "alice", pcA2, "2");
    ASSERT_TRUE(Accepted(a));
    EXPECT_TRUE(Accepted(talk->stepB(page, a, pcA2, "alice-pw", "2")));
}

}  // namespace

namespace {

// The texts shared with the client are settings: a service configured with another logon key
// accepts only what was enciphered under it.
TEST(ServiceSettings, LogonKeyComesFromTheSettingsFile) {
    ScratchDir dir;
    const std::string config = dir.path + "/shared.ini";
    {
        // The inner block closes the stream, so the settings are written out before the service
        // starts and reads them.
        std::ofstream out(config);
        out << "# texts shared with the client\nlogon_key=Other-key-16chrs\nlogon_iv=Other-iv-16chars\n";
    }
    Tolvane::Testing::ServiceProcess::Options options;
    options.extraArgs = {"--config", config};
    Tolvane::Testing::ServiceProcess svc(options);
    // Starting from -1 means that the check for 0 passes only if the command set the status.
    int status = -1;
    svc.admin({"add-user", "alice", "alice-pw"}, &status);
    const Pc pc = MakePc("alice-pc", 2);
    svc.admin({"register-terminal", "alice", "2", pc.pcid1, pc.pcid2}, &status);
    ASSERT_EQ(status, 0);

    Talker talk(svc.baseUrl());
    const LogonPage page = talk.logonPage();
    // The talker's own step A enciphers with the usual logon texts, which this service does not
    // use. The fields therefore cannot be deciphered, and the answer is kCannotProceed although
    // the user and PC are registered.
    EXPECT_TRUE(Refused(talk.stepA(page, "alice", pc, "2"), kCannotProceed));
    // The same user, PC and page as in the refused attempt, now enciphered under the configured
    // key and IV, so the cipher texts alone make the difference.
    const auto reply = ParseObject(talk.post(
        page.sve, Form({{"p1", EncText("alice", "Other-key-16chrs", "Other-iv-16chars")},
                        {"p2", EncText(pc.pcid1, "Other-key-16chrs", "Other-iv-16chars")},
                        {"p3", page.reqkey}, {"p4", "W"}, {"p5", "I"}, {"p6", "2"},
                        {"step", "A"}, {"toid", "w.WSign"}})));
    EXPECT_TRUE(Accepted(reply));

    // A misspelt setting stops the service instead of silently using a default.
    { std::ofstream(config, std::ios::app) << "logon_kye=typo\n"; }
    EXPECT_THROW(Tolvane::Testing::ServiceProcess{options}, std::runtime_error);
}

}  // namespace
