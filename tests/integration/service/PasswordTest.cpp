// Password change and password reissue against the real service, and the account pages'
// sign-on hand-over.
#include "PasswordSteps.h"
#include "ServiceFixture.h"

#include <regex>

using namespace ServiceTests;

namespace {

// Runs password change, password reissue and the account pages' sign-on against a running service,
// with alice and bob each owning a PC registered under key version 2. The helpers pass the work to
// PasswordSteps, and the tests hand its replies from one step to the next. Success and refusal are
// both confirmed from outside, by trying a real logon with the old or the new password. Reissue
// also depends on the service's outbox, from which the mailed link is read through an
// administrator's command.
class Passwords : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        registerPc("alice", 2, pc);
        registerPc("bob", 2, bobPc);
    }
    // Built anew for each call from the current talk, which costs little because PasswordSteps
    // holds only a reference.
    PasswordSteps steps() { return PasswordSteps(*talk); }
    bool canLogOn(const std::string& user, const Pc& p, const std::string& password) {
        return steps().canLogOn(user, p, password);
    }
    picojson::object changeScreen() { return steps().changeScreen(); }
    picojson::object changeA(const picojson::object& screen, const std::string& user, const Pc& p) {
        return steps().changeA(screen, user, p);
    }
    picojson::object changeB(const picojson::object& screen, const picojson::object& a,
                             const Pc& p, const std::string& oldPw, const std::string& newPw) {
        return steps().changeB(screen, a, p, oldPw, newPw);
    }
    // Opens a new first screen for every request, so several requests in one test do not share a
    // session.
    picojson::object reissueRequest(const std::string& user, const Pc& p) {
        const auto screen = steps().reissueScreen();
        EXPECT_EQ(Str(screen, "version"), "2");
        return steps().reissueRequest(screen, user, p);
    }
    std::string mailedLink() { return LastReissueLink(admin({"outbox"})); }
    picojson::object reissueD(const picojson::object& page, const std::string& user, const Pc& p) {
        return steps().reissueD(page, user, p);
    }
    picojson::object reissueE(const picojson::object& page, const picojson::object& d, const Pc& p,
                              const std::string& newPw, const std::string& pparam) {
        return steps().reissueE(page, d, p, newPw, pparam);
    }

    // Member initialisers run before SetUp, so both PCs are ready when SetUp registers them.
    const Pc pc = MakePc("alice-pc", 2);
    const Pc bobPc = MakePc("bob-pc", 2);
};

TEST_F(Passwords, ChangeSetsTheNewPasswordOnce) {
    const auto screen = changeScreen();
    // rfind with position 0 can match only at the start, so this is a prefix test; the session id
    // that follows is different each time and is not compared.
    EXPECT_EQ(Str(screen, "url/sve").rfind(svc->baseUrl() + "/tolvane/sve;jsessionid=", 0), 0u);
    EXPECT_EQ(DecText(Str(screen, "chk"), kChangeKey, kChangeIv), "8,32,1,1,0");
    EXPECT_EQ(Str(screen, "tourl"), svc->baseUrl() + "/tolvane/svh?toid=w.WCgpsDone");
    EXPECT_EQ(Str(screen, "version"), "2");
    EXPECT_EQ(Str(screen, "messageid"), "");

    const auto a = changeA(screen, "alice", pc);
    ASSERT_TRUE(Accepted(a));
    ASSERT_TRUE(Accepted(changeB(screen, a, pc, "alice-pw", "Fresh-pw-2")));
    EXPECT_TRUE(canLogOn("alice", pc, "Fresh-pw-2"));
    // Both directions matter: the new password has to work and the old one has to stop working.
    EXPECT_FALSE(canLogOn("alice", pc, "alice-pw"));
    // The screen is spent.
    EXPECT_TRUE(Refused(changeA(screen, "alice", pc), kRequestInvalid));
    int status = 0;
    talk->get("/tolvane/svh?toid=w.WCgpsDone", &status);
    EXPECT_EQ(status, 200);
}

// The rows fail at different steps, as refusedAtA says. Where step A already refuses, no step B is
// sent, so the passwords in those rows play no part.
TEST_F(Passwords, ChangeRefusals) {
    struct Case {
        const char* name;
        std::string user;
        Pc pc;
        std::string oldPw;
        std::string newPw;
        bool refusedAtA;
        const char* message;
    } cases[] = {
        {"wrong old password", "alice", pc, "guess", "Fresh-pw-2", false, kBadUserOrPassword},
        {"new equals old", "alice", pc, "alice-pw", "alice-pw", false,
         "新パスワードには旧パスワードと同じ値は指定できません。"},
        {"unregistered PC", "alice", MakePc("stranger", 2), "alice-pw", "x", true, kTerminalUnknown},
        {"another user's PC", "alice", bobPc, "alice-pw", "x", true, kTerminalUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto screen = changeScreen();
        const auto a = changeA(screen, c.user, c.pc);
        if (c.refusedAtA) {
            EXPECT_TRUE(Refused(a, c.message));
            continue;
        }
        ASSERT_TRUE(Accepted(a));
        EXPECT_TRUE(Refused(changeB(screen, a, c.pc, c.oldPw, c.newPw), c.message));
    }
    // One check after the loop covers all rows: had any refused change been carried out, the
    // original password would no longer log alice in.
    EXPECT_TRUE(canLogOn("alice", pc, "alice-pw"));
    // A logon page's request key is not a change screen's.
    const LogonPage page = talk->logonPage();
    // Holds just the two fields that changeA reads from a screen, filled from a real logon page.
    // Session and key are valid and belong together, but were issued for another purpose.
    picojson::object forged{{"url/sve", picojson::value(page.sve)},
                            {"reqkey", picojson::value(page.reqkey)}};
    EXPECT_TRUE(Refused(changeA(forged, "alice", pc), kRequestInvalid));
}

TEST_F(Passwords, ReissueByMailedLinkSetsANewPassword) {
    const auto b = reissueRequest("alice", pc);
    ASSERT_TRUE(Accepted(b));
    // The message arrives URL-encoded and must be decoded before the Japanese text can be found in
    // it.
    EXPECT_NE(UrlDecode(Str(b, "m")).find("メール"), std::string::npos);
    const std::string link = mailedLink();
    ASSERT_FALSE(link.empty());

    const auto page = ParseObject(talk->get(link));
    ASSERT_EQ(Str(page, "proc"), "TlvnWReissuePwdProc");
    EXPECT_EQ(Str(page, "messageid"), "");
    EXPECT_EQ(Str(page, "url/sve").rfind(svc->baseUrl() + "/tolvane/sve;jsessionid=", 0), 0u);
    EXPECT_EQ(DecText(Str(page, "chk"), kReissueKey, kReissueIv), "8,32,1,1,0");
    // The link's parameter is kept for step E, which has to present the same value that step D
    // sent back.
    const std::string pparam = Str(page, "p");
    ASSERT_FALSE(pparam.empty());

    const auto d = reissueD(page, "alice", pc);
    ASSERT_TRUE(Accepted(d));
    ASSERT_TRUE(Accepted(reissueE(page, d, pc, "Reissued-9", pparam)));
    EXPECT_TRUE(canLogOn("alice", pc, "Reissued-9"));

    int status = 0;
    talk->get(PathOf(Str(page, "url/sve")) + "?toid=w.WReissuePwd&st=F", &status);
    EXPECT_EQ(status, 200);
    // The same link that opened with an empty messageid now reports ReissueInvalid: a completed
    // reissue uses it up.
    EXPECT_EQ(Str(ParseObject(talk->get(link)), "messageid"), "ReissueInvalid");
}

TEST_F(Passwords, ReissueRefusals) {
    // From a PC the service does not know: no mail.
    EXPECT_TRUE(Refused(reissueRequest("alice", MakePc("stranger", 2)), kTerminalUnknown));
    // This check has to come before the first accepted request, because after that the outbox
    // holds a link.
    EXPECT_TRUE(mailedLink().empty());

    // Someone else's PC cannot use alice's link, and the attempt uses the link up.
    ASSERT_TRUE(Accepted(reissueRequest("alice", pc)));
    auto page = ParseObject(talk->get(mailedLink()));
    // Bob's PC is properly registered to bob, so the refusal can't come from an unknown terminal;
    // it comes from the link having been issued for alice.
    EXPECT_TRUE(Refused(reissueD(page, "bob", bobPc), kBadUserOrPassword));
    EXPECT_TRUE(Refused(reissueD(page, "alice", pc), "このパスワード再発行のご案内は無効か、有効期限が切れています。"));

    // Step E must carry the link's own parameter.
    ASSERT_TRUE(Accepted(reissueRequest("alice", pc)));
    page = ParseObject(talk->get(mailedLink()));
    const auto d = reissueD(page, "alice", pc);
    ASSERT_TRUE(Accepted(d));
    EXPECT_FALSE(Accepted(reissueE(page, d, pc, "Other-pw-1", "not-the-link")));
    // The refused step E must leave the password as it was, even though step D had been accepted.
    EXPECT_TRUE(canLogOn("alice", pc, "alice-pw"));
}

TEST_F(Passwords, AccountPagesSignOnThroughTheManagerHandOver) {
    const LogonPage logon = talk->logonPage();
    const std::string userconfig = Str(logon.json, "userconfig");
    ASSERT_EQ(userconfig.rfind(svc->baseUrl() + "/", 0), 0u) << userconfig;
    const std::string handOver = talk->get(PathOf(userconfig));
    EXPECT_NE(handOver.find("<title>Tolvane</title>"), std::string::npos);
    // The hand-over page must offer the sign-on address twice, as a meta refresh and as a plain
    // link. The "." does not match line breaks in these patterns, so each element has to stand on
    // a single line.
    EXPECT_TRUE(std::regex_search(handOver, std::regex("<meta.+URL=.+svh\\?toid=signon\"")));
    EXPECT_TRUE(std::regex_search(handOver, std::regex("<a.+href=.+svh\\?toid=signon\"")));

    const auto account = ParseObject(talk->post("/tolvane/svh?toid=signon", ""));
    EXPECT_EQ(Str(account, "type"), "account");
    EXPECT_EQ(Str(account, "proc"), "TlvnWLogonProc");
    // Its logon works like any other.
    const LogonPage page = ReadLogonPage(talk->post("/tolvane/svh?toid=signon", ""));
    const auto a = talk->stepA(page, "alice", pc, "2");
    ASSERT_TRUE(Accepted(a));
    EXPECT_TRUE(Accepted(talk->stepB(page, a, pc, "alice-pw", "2")));
}

}  // namespace
