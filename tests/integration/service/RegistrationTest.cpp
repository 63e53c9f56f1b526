// Initial setting ("m.MConf" then "m.MSetpc") and the terminal registration page: a PC only
// becomes a terminal of the user whose number, ID and password it presents.
#include "ServiceFixture.h"

using namespace ServiceTests;

namespace {

// Both helpers that talk to the service go through the fixture's svc and talk. number() yields
// what the user would type, sendNumber() trades it for the key and user parameter, and knows()
// asks the service itself whether a registration took effect.
class Registration : public ServiceFixture {
protected:
    // The command prints nine digits and a newline; substr(0, 9) drops the newline, which would
    // otherwise be posted as part of n.
    std::string number(const std::string& user) { return admin({"issue-number", user}).substr(0, 9); }
    // The number goes to the page's own sve address, so the "u" in the reply belongs to that
    // page's session. Use the same page for the registration() that follows.
    picojson::object sendNumber(const LogonPage& page, const std::string& n) {
        return ParseObject(talk->post(page.sve, Form({{"n", n}, {"toid", "m.MConf"}})));
    }
    // Looks for key version and first ID side by side, such as "2 " followed by pcid1, so a PC
    // registered under another key version does not count.
    bool knows(const std::string& user, const Pc& pc, int kv) {
        return admin({"terminals", user}).find(std::to_string(kv) + " " + pc.pcid1) !=
               std::string::npos;
    }
};

TEST_F(Registration, InitialSettingRegistersThePcAndTheLogonThenWorks) {
    const std::string n = number("alice");
    const LogonPage page = talk->logonPage();
    const auto conf = sendNumber(page, n);
    EXPECT_EQ(Str(conf, "messageid"), "");
    EXPECT_EQ(Str(conf, "exe_ver"), "1.0.0");
    EXPECT_EQ(Str(conf, "version"), "2");
    // Fatal, unlike the checks above: the registration below has to hand "u" back, and the later
    // refusal proves nothing if it was empty from the start.
    ASSERT_FALSE(Str(conf, "u").empty());
    const std::string pub = UrlDecode(Str(conf, "pubkey"));
    ASSERT_FALSE(pub.empty());

    const Pc pc = MakePc("new-pc", 2);
    EXPECT_TRUE(Accepted(
        talk->registration(page.sve, "alice", "alice-pw", pc, pub, Str(conf, "u"), "2")));
    EXPECT_TRUE(knows("alice", pc, 2));

    // The wizard's last page logs on with the logon page it started from.
    const auto a = talk->stepA(page, "alice", pc, "2");
    ASSERT_TRUE(Accepted(a));
    EXPECT_TRUE(Accepted(talk->stepB(page, a, pc, "alice-pw", "2")));

    // Number and user parameter are spent.
    EXPECT_EQ(Str(sendNumber(talk->logonPage(), n), "messageid"), "NumberInvalid");
    // Repeats the accepted request with a PC not yet registered, leaving the spent "u" as the
    // reason for the refusal rather than a duplicate terminal.
    EXPECT_TRUE(Refused(talk->registration(page.sve, "alice", "alice-pw", MakePc("p2", 2), pub,
                                           Str(conf, "u"), "2"),
                        kRequestInvalid));
}

TEST_F(Registration, WrongNumbersAreRefusedWithAMessage) {
    // The result is dropped on purpose. A number is outstanding for alice, so the refusals below
    // cannot come from there being none at all.
    number("alice");
    const LogonPage page = talk->logonPage();
    // In turn: the right shape but not issued, nine characters that are not digits, nothing at
    // all, and too many digits. All four must give the same message.
    for (const std::string n : {"123456789", "         ", "", "12345678901234"}) {
        SCOPED_TRACE(n);
        const auto reply = sendNumber(page, n);
        EXPECT_EQ(Str(reply, "messageid"), "NumberInvalid");
        EXPECT_EQ(UrlDecode(Str(reply, "message")),
                  "初期設定番号が正しくないか、有効期限が切れています。");
        EXPECT_TRUE(Str(reply, "u").empty());
    }
}

TEST_F(Registration, RegistrationFormRefusals) {
    struct Case {
        const char* name;
        std::string user;
        std::string password;
        std::string kv;
        // When true, the form is posted to the session of a second logon page while "u" still
        // comes from the first.
        bool otherSession;
        const char* message;
    } cases[] = {
        {"wrong password", "alice", "nope", "2", false, kBadUserOrPassword},
        {"another user than the number's", "bob", "bob-pw", "2", false, kBadUserOrPassword},
        {"key version out of range", "alice", "alice-pw", "5", false, kCannotProceed},
        {"session of another page", "alice", "alice-pw", "2", true, kRequestInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LogonPage page = talk->logonPage();
        // Every case gets its own page and number, so a case cannot fail merely because an earlier
        // one used up or spoiled them.
        const auto conf = sendNumber(page, number("alice"));
        const std::string sve = c.otherSession ? talk->logonPage().sve : page.sve;
        // The case name goes into the PC name to give each case a PC of its own.
        const Pc pc = MakePc(std::string("pc-") + c.name, 2);
        EXPECT_TRUE(Refused(talk->registration(sve, c.user, c.password, pc,
                                               UrlDecode(Str(conf, "pubkey")), Str(conf, "u"), c.kv),
                            c.message));
        // Both accounts are checked because in the "bob" case the number's owner and the user in
        // the form differ, and the PC must end up with neither.
        EXPECT_FALSE(knows("alice", pc, 2));
        EXPECT_FALSE(knows("bob", pc, 2));
    }
}

TEST_F(Registration, WrongPasswordLeavesTheNumberUsable) {
    const LogonPage page = talk->logonPage();
    const auto conf = sendNumber(page, number("alice"));
    const std::string pub = UrlDecode(Str(conf, "pubkey"));
    const Pc pc = MakePc("retry-pc", 2);
    // The refused and the accepted call differ only in the password: same session, same "u", same
    // PC. A typing mistake therefore does not cost the user the number.
    EXPECT_TRUE(Refused(talk->registration(page.sve, "alice", "typo", pc, pub, Str(conf, "u"), "2"),
                        kBadUserOrPassword));
    EXPECT_TRUE(Accepted(
        talk->registration(page.sve, "alice", "alice-pw", pc, pub, Str(conf, "u"), "2")));
}

TEST_F(Registration, RegistrationPageRegistersWhoeverProvesTheirPassword) {
    const LogonPage page = ReadLogonPage(talk->get("/tolvane/svh?toid=m.MSetpcPage"));
    // The address here is absolute, starting with the service's base URL; rfind(..., 0) == 0 is a
    // prefix test.
    ASSERT_EQ(page.sve.rfind(svc->baseUrl() + "/tolvane/sve;jsessionid=", 0), 0u) << page.sve;
    // No number is sent on this path: key and user parameter come from the page's own JSON instead
    // of a sendNumber() reply.
    const std::string pub = UrlDecode(Str(page.json, "pubkey"));
    const std::string u = Str(page.json, "u");
    const Pc pc = MakePc("bob-pc", 3);
    // alice's password is valid, but not for bob, so it must be checked against the user named in
    // the form. The same "u" then still serves for the correct attempt.
    EXPECT_TRUE(Refused(talk->registration(page.sve, "bob", "alice-pw", pc, pub, u, "3"),
                        kBadUserOrPassword));
    EXPECT_TRUE(Accepted(talk->registration(page.sve, "bob", "bob-pw", pc, pub, u, "3")));
    EXPECT_TRUE(knows("bob", pc, 3));
    EXPECT_FALSE(knows("alice", pc, 3));
    int status = 0;
    EXPECT_NE(talk->get("/tolvane/svh?toid=m.MComp", &status).find("端末登録が完了しました"),
              std::string::npos);
}

TEST_F(Registration, MalformedFormsGetAnHttpError) {
    const LogonPage page = talk->logonPage();
    for (const std::string body : {"toid=m.MConf", "toid=m.MSetpc&p1=W&p2=I&p5=x"}) {
        SCOPED_TRACE(body);
        int status = 0;
        // The first body lacks the "n" that sendNumber() sends. Such forms are answered with
        // status 400, whereas a wrong number gets a JSON reply with a message.
        talk->post(page.sve, body, &status);
        EXPECT_EQ(status, 400);
    }
}

TEST_F(Registration, NumbersSurviveARestart) {
    const std::string n = number("alice");
    svc->restart();
    // The base URL is read again after the restart and a new Talker built on it, so nothing is
    // carried over from before but the number itself.
    talk = std::make_unique<Talker>(svc->baseUrl());
    EXPECT_EQ(Str(sendNumber(talk->logonPage(), n), "messageid"), "");
}

}  // namespace
