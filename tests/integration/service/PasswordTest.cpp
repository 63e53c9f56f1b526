// Password change and password reissue against the real service, and the account pages'
// sign-on hand-over.
#include "ServiceFixture.h"

#include <regex>

using namespace ServiceTests;

namespace {

const char* const kChangeKey = "Np6&Xr3*Bm8#Kt1=";
const char* const kChangeIv = "Ue2@Wq7!Ja4^Ls9+";
const char* const kReissueKey = "Gf1#Vk6+Ot3&Ea8*";
const char* const kReissueIv = "Hc4~Dz9^Sj2!Pw7@";

std::string PathOf(const std::string& address) {
    const auto scheme = address.find("://");
    return scheme == std::string::npos ? address : address.substr(address.find('/', scheme + 3));
}

class Passwords : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        registerPc("alice", 2, pc);
        registerPc("bob", 2, bobPc);
    }
    picojson::object postForm(const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& fields) {
        return ParseObject(talk->post(PathOf(path), Form(fields)));
    }
    // Step keys from "k1" and "k2" under the PC's second digest.
    static std::pair<std::string, std::string> StepKeys(const picojson::object& a, const Pc& pc) {
        return {DecText(Str(a, "k1"), pc.pcid2.substr(0, 16), pc.pcid2.substr(16, 16)),
                DecText(Str(a, "k2"), pc.pcid2.substr(8, 16), pc.pcid2.substr(24, 16))};
    }
    bool canLogOn(const std::string& user, const Pc& p, const std::string& password) {
        const LogonPage page = talk->logonPage();
        const auto a = talk->stepA(page, user, p, "2");
        return Str(a, "r") == "S" && Str(talk->stepB(page, a, p, password, "2"), "r") == "S";
    }

    picojson::object changeScreen() {
        return postForm(talk->logonPage().sve, {{"toid", "w.WLgsub"}});
    }
    picojson::object changeA(const picojson::object& screen, const std::string& user, const Pc& p) {
        return postForm(Str(screen, "url/sve"), {{"p1", EncText(user, kChangeKey, kChangeIv)},
                                                 {"p2", EncText(p.pcid1, kChangeKey, kChangeIv)},
                                                 {"p3", Str(screen, "reqkey")},
                                                 {"p4", "W"},
                                                 {"p5", "I"},
                                                 {"p6", "2"},
                                                 {"step", "A"},
                                                 {"toid", "w.WCgps"}});
    }
    picojson::object changeB(const picojson::object& screen, const picojson::object& a,
                             const Pc& p, const std::string& oldPw, const std::string& newPw) {
        const auto [key, iv] = StepKeys(a, p);
        return postForm(Str(screen, "url/sve"), {{"p1", Str(a, "id")},
                                                 {"p2", EncText(Sha1Hex(oldPw), key, iv)},
                                                 {"p3", EncText(Sha1Hex(newPw), key, iv)},
                                                 {"p4", Str(screen, "reqkey")},
                                                 {"step", "B"},
                                                 {"toid", "w.WCgps"}});
    }

    // Asks for a reissue for user from PC p; returns the reply of st=B.
    picojson::object reissueRequest(const std::string& user, const Pc& p) {
        const auto screen = postForm(talk->logonPage().sve, {{"toid", "w.WReissuePwd"}, {"st", "A"}});
        EXPECT_EQ(Str(screen, "version"), "2");
        return postForm(Str(screen, "url/sve"), {{"p1", EncText(user, kReissueKey, kReissueIv)},
                                                 {"p2", EncText(p.pcid1, kReissueKey, kReissueIv)},
                                                 {"p3", "W"},
                                                 {"p4", "I"},
                                                 {"p5", "2"},
                                                 {"st", "B"},
                                                 {"toid", "w.WReissuePwd"}});
    }
    // The newest reissue link in the outbox, as a path.
    std::string mailedLink() {
        const std::string outbox = admin({"outbox"});
        std::smatch m;
        std::string last;
        for (auto it = outbox.cbegin();
             std::regex_search(it, outbox.cend(), m, std::regex("http://\\S+st=C&p=\\w+"));
             it = m.suffix().first) {
            last = m.str(0);
        }
        return PathOf(last);
    }
    picojson::object reissueD(const picojson::object& page, const std::string& user, const Pc& p) {
        return postForm(Str(page, "url/sve"),
                        {{"p1", EncText(user, kReissueKey, kReissueIv)},
                         {"p2", EncText(p.pcid1, kReissueKey, kReissueIv)},
                         {"p3", EncText(Str(page, "p"), kReissueKey, kReissueIv)},
                         {"p4", "W"},
                         {"p5", "I"},
                         {"p6", "2"},
                         {"st", "D"},
                         {"toid", "w.WReissuePwd"}});
    }
    picojson::object reissueE(const picojson::object& page, const picojson::object& d, const Pc& p,
                              const std::string& newPw, const std::string& pparam) {
        const auto [key, iv] = StepKeys(d, p);
        return postForm(Str(page, "url/sve"),
                        {{"p1", Str(d, "id")},
                         {"p2", EncText(pparam, kReissueKey, kReissueIv)},
                         {"p3", EncText(Sha1Hex(newPw), key, iv)},
                         {"p4", EncText(pparam, key, iv)},
                         {"st", "E"},
                         {"toid", "w.WReissuePwd"}});
    }

    const Pc pc = MakePc("alice-pc", 2);
    const Pc bobPc = MakePc("bob-pc", 2);
};

TEST_F(Passwords, ChangeSetsTheNewPasswordOnce) {
    const auto screen = changeScreen();
    EXPECT_EQ(Str(screen, "url/sve").rfind(svc->baseUrl() + "/tolvane/sve;jsessionid=", 0), 0u);
    EXPECT_EQ(DecText(Str(screen, "chk"), kChangeKey, kChangeIv), "8,32,1,1,0");
    EXPECT_EQ(Str(screen, "tourl"), svc->baseUrl() + "/tolvane/svh?toid=w.WCgpsDone");
    EXPECT_EQ(Str(screen, "version"), "2");
    EXPECT_EQ(Str(screen, "messageid"), "");

    const auto a = changeA(screen, "alice", pc);
    ASSERT_TRUE(Accepted(a));
    ASSERT_TRUE(Accepted(changeB(screen, a, pc, "alice-pw", "Fresh-pw-2")));
    EXPECT_TRUE(canLogOn("alice", pc, "Fresh-pw-2"));
    EXPECT_FALSE(canLogOn("alice", pc, "alice-pw"));
    // The screen is spent.
    EXPECT_TRUE(Refused(changeA(screen, "alice", pc), kRequestInvalid));
    int status = 0;
    talk->get("/tolvane/svh?toid=w.WCgpsDone", &status);
    EXPECT_EQ(status, 200);
}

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
    EXPECT_TRUE(canLogOn("alice", pc, "alice-pw"));
    // A logon page's request key is not a change screen's.
    const LogonPage page = talk->logonPage();
    picojson::object forged{{"url/sve", picojson::value(page.sve)},
                            {"reqkey", picojson::value(page.reqkey)}};
    EXPECT_TRUE(Refused(changeA(forged, "alice", pc), kRequestInvalid));
}

TEST_F(Passwords, ReissueByMailedLinkSetsANewPassword) {
    const auto b = reissueRequest("alice", pc);
    ASSERT_TRUE(Accepted(b));
    EXPECT_NE(UrlDecode(Str(b, "m")).find("メール"), std::string::npos);
    const std::string link = mailedLink();
    ASSERT_FALSE(link.empty());

    const auto page = ParseObject(talk->get(link));
    ASSERT_EQ(Str(page, "proc"), "TlvnWReissuePwdProc");
    EXPECT_EQ(Str(page, "messageid"), "");
    EXPECT_EQ(Str(page, "url/sve").rfind(svc->baseUrl() + "/tolvane/sve;jsessionid=", 0), 0u);
    EXPECT_EQ(DecText(Str(page, "chk"), kReissueKey, kReissueIv), "8,32,1,1,0");
    const std::string pparam = Str(page, "p");
    ASSERT_FALSE(pparam.empty());

    const auto d = reissueD(page, "alice", pc);
    ASSERT_TRUE(Accepted(d));
    ASSERT_TRUE(Accepted(reissueE(page, d, pc, "Reissued-9", pparam)));
    EXPECT_TRUE(canLogOn("alice", pc, "Reissued-9"));

    int status = 0;
    talk->get(PathOf(Str(page, "url/sve")) + "?toid=w.WReissuePwd&st=F", &status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(Str(ParseObject(talk->get(link)), "messageid"), "ReissueInvalid");
}

TEST_F(Passwords, ReissueRefusals) {
    // From a PC the service does not know: no mail.
    EXPECT_TRUE(Refused(reissueRequest("alice", MakePc("stranger", 2)), kTerminalUnknown));
    EXPECT_TRUE(mailedLink().empty());

    // Someone else's PC cannot use alice's link, and the attempt uses the link up.
    ASSERT_TRUE(Accepted(reissueRequest("alice", pc)));
    auto page = ParseObject(talk->get(mailedLink()));
    EXPECT_TRUE(Refused(reissueD(page, "bob", bobPc), kBadUserOrPassword));
    EXPECT_TRUE(Refused(reissueD(page, "alice", pc), "このパスワード再設定のご案内は無効か、有効期限が切れています。"));

    // Step E must carry the link's own parameter.
    ASSERT_TRUE(Accepted(reissueRequest("alice", pc)));
    page = ParseObject(talk->get(mailedLink()));
    const auto d = reissueD(page, "alice", pc);
    ASSERT_TRUE(Accepted(d));
    EXPECT_FALSE(Accepted(reissueE(page, d, pc, "Other-pw-1", "not-the-link")));
    EXPECT_TRUE(canLogOn("alice", pc, "alice-pw"));
}

TEST_F(Passwords, AccountPagesSignOnThroughTheManagerHandOver) {
    const LogonPage logon = talk->logonPage();
    const std::string userconfig = Str(logon.json, "userconfig");
    ASSERT_EQ(userconfig.rfind(svc->baseUrl() + "/", 0), 0u) << userconfig;
    const std::string handOver = talk->get(PathOf(userconfig));
    EXPECT_NE(handOver.find("<title>Tolvane</title>"), std::string::npos);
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
