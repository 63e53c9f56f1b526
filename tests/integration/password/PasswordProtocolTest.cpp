// The password change and reissue exchanges against a service whose answers
// the test writes: what is posted, the key-version loop's bound, key material
// that cannot be deciphered, and where each exchange stops.
#include "exchanges/PasswordChange.h"
#include "exchanges/PasswordReissue.h"

#include "LogonFixture.h"
#include "base/ServiceConfig.h"
#include "exchanges/ExchangeSteps.h"
#include "security/Ciphers.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Answers the posts of the change ("step") and reissue ("st") exchanges by step letter.
class PasswordScript {
public:
    using Script = std::function<std::string(const Form&)>;
    // Registers the route before the server starts, so the first post already finds its handler.
    // The handler runs on the server's side while the test calls On and Posts, which is why both
    // lists are kept under the mutex.
    PasswordScript()
    {
        // The pattern also takes what follows the endpoint name, such as ";jsessionid=S1".
        server_.routes().Post(R"(/t/sve.*)", [this](const httplib::Request& req, httplib::Response& res) {
            Form f = ParseForm(req.body);
            // A form with neither field gets an empty "st" here, so its step is "" and a script
            // set with On("") answers it. Asking count first keeps an empty "step" out of reissue
            // forms; Posts looks at "step" before "st" and would otherwise miss them.
            const std::string step = f.count("step") ? f["step"] : f["st"];
            Script script;
            {
                // Held only to record the form and copy the script. The script runs after the lock
                // is released, so it may take its time or call On or Posts without a deadlock.
                std::lock_guard<std::mutex> lock(mutex_);
                forms_.push_back(f);
                auto it = scripts_.find(step);
                if (it != scripts_.end()) script = it->second;
            }
            // A step without a script is refused, so an unplanned post ends the exchange with an
            // error instead of passing unnoticed.
            res.set_content(script ? script(f) : std::string(R"({"r":"E","m":"unexpected"})"),
                            "application/json");
        });
        server_.Start();
    }
    std::string Sve() const { return server_.Url("/t/sve;jsessionid=S1"); }
    // Replaces an earlier script of the same step from the next post on; forms already recorded
    // stay.
    void On(const std::string& step, Script s)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        scripts_[step] = std::move(s);
    }
    // Returns copies in the order of arrival. Change and reissue are not told apart: a "B" of
    // either exchange is counted under "B".
    std::vector<Form> Posts(const std::string& step) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Form> out;
        for (const Form& f : forms_) {
            auto it = f.find("step");
            if (it == f.end()) it = f.find("st");
            if (it != f.end() && it->second == step) out.push_back(f);
        }
        return out;
    }
    // Also counts forms that name no step.
    size_t AllPosts() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return forms_.size();
    }

private:
    HttpTestServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, Script> scripts_;
    std::vector<Form> forms_;
};

// Makes a std::string of a literal, so the script lambdas return the type that Script expects.
std::string Answer(const std::string& text)
{
    return text;
}

// Runs the exchanges with fixed user, passwords and page version 2, so a test states only what
// differs. The PC's records for versions 1 and 2 are ready for building answers and expected
// fields.
class PasswordProtocol : public ::testing::Test {
protected:
    // Enciphers a password policy as the change screen would deliver it. The reissue screen has a
    // key pair of its own, hence the second helper. A policy is five numbers separated by commas,
    // and all zeros lets the fixture's new password through.
    wxString ChangeChk(const char* policy) { return GetEncStr(policy, GetPasswordChangeCipherKey(), GetPasswordChangeCipherIv(), false); }
    wxString ReissueChk(const char* policy) { return GetEncStr(policy, GetReissueCipherKey(), GetReissueCipherIv(), false); }

    bool Change(const wxString& tourl, wxString& err, const char* policy = "0,0,0,0,0")
    {
        return ExecPassChange(wxString::FromUTF8(svc.Sve()), wxT("RK-1"), ChangeChk(policy), tourl, wxT("2"),
                              wxT("taro"), wxT("old-pass"), wxT("new-pass1"), wxT("new-pass1"), err);
    }
    // An empty urlSve stands for the scripted service's own endpoint.
    bool Reissue(bool& sent, wxString& err, const wxString& urlSve = wxString())
    {
        return ExecRepassDE(urlSve.empty() ? wxString::FromUTF8(svc.Sve()) : urlSve, wxT("taro"), wxT("new-pass1"),
                            wxT("new-pass1"), ReissueChk("0,0,0,0,0"), wxT("LINK-7"), wxT("2"), sent, err);
    }

    ScopedAppData appData;
    SeamRecorder seams;
    FakePc pc{"pc-proto"};
    // Members are built in the order of declaration. The two records call Identify while the
    // fixture is being built, so they have to come after pc.
    WinIdRecord v1 = pc.Identify(wxT("1"));
    WinIdRecord v2 = pc.Identify(wxT("2"));
    PasswordScript svc;
};

}  // namespace

TEST_F(PasswordProtocol, ChangeSendsBothDigestsUnderTheStepKeysAndOpensTourl)
{
    // Shared with the script, which stays in the fixture's service after the test body ends. A
    // local captured by reference would be gone by then.
    auto count = std::make_shared<int>(0);
    svc.On("A", [this, count](const Form&) {
        return ++*count == 1 ? Answer(R"({"r":"P","v":"1"})") : StepAReply(v1, "CH-1");
    });
    svc.On("B", [](const Form&) { return Answer(R"({"r":"S"})"); });
    wxString err;
    // The address is only recorded by seams and compared below; nothing has to listen there.
    ASSERT_TRUE(Change(wxT("http://127.0.0.1:1/done"), err)) << Utf8(err);

    const auto a = svc.Posts("A");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].at("p6"), "2");
    EXPECT_EQ(a[1].at("p6"), "1");  // the service's version, with the PC read again for it
    EXPECT_EQ(a[1].at("toid"), "w.WCgps");
    // The key and IV are known, so the expected text can be enciphered here and compared directly.
    // The next field does the same with the digest for version 1, not for the page's version 2.
    EXPECT_EQ(a[1].at("p1"), Utf8(GetEncStr(wxT("taro"), GetPasswordChangeCipherKey(), GetPasswordChangeCipherIv(), false)));
    EXPECT_EQ(a[1].at("p2"), Utf8(GetEncStr(v1.pcid1, GetPasswordChangeCipherKey(), GetPasswordChangeCipherIv(), false)));
    EXPECT_EQ(a[1].at("p3"), "RK-1");
    EXPECT_EQ(a[1].at("p4"), Utf8(v1.marker1));
    EXPECT_EQ(a[1].at("p5"), Utf8(v1.marker2));
    const auto b = svc.Posts("B");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].at("p1"), "CH-1");
    // The old password's digest goes in p2 and the new one's in p3. Both are under the pair from
    // the step-A answer, so a match also shows that the client deciphered that pair.
    EXPECT_EQ(b[0].at("p2"), Utf8(GetEncStr(Sha1Hex(wxT("old-pass")), kStepKey, kStepIv, false)));
    EXPECT_EQ(b[0].at("p3"), Utf8(GetEncStr(Sha1Hex(wxT("new-pass1")), kStepKey, kStepIv, false)));
    EXPECT_EQ(b[0].at("p4"), "RK-1");
    ASSERT_EQ(seams.browserStarts.size(), 1u);
    EXPECT_EQ(seams.browserStarts[0].second, wxT("http://127.0.0.1:1/done"));

    // Without tourl the change still succeeds, and no browser is started.
    *count = 0;
    // With the count back at 0 the service again answers "P" first and key material second.
    // Otherwise the first step A, sent for version 2, would get material enciphered under the
    // digest for version 1.
    ASSERT_TRUE(Change(wxString(), err));
    // Still the one start from the first change.
    EXPECT_EQ(seams.browserStarts.size(), 1u);
}

// The service keeps answering "P", even when it names the version just posted. Each of the three
// exchanges has to give up by itself, after the same number of answers.
TEST_F(PasswordProtocol, EndlessKeyVersionAnswersAreBounded)
{
    svc.On("A", [](const Form&) { return Answer(R"({"r":"P","v":"2"})"); });
    svc.On("B", [](const Form&) { return Answer(R"({"r":"P","v":"2"})"); });
    svc.On("D", [](const Form&) { return Answer(R"({"r":"P","v":"2"})"); });
    wxString err;
    EXPECT_FALSE(Change(wxString(), err));
    EXPECT_EQ(err, wxString(kPassChangeKeyVersionLoopMessage));
    EXPECT_EQ(svc.Posts("A").size(), static_cast<size_t>(kMaxKeyVersionAnswers));

    // Emptied so that the message of the exchange before cannot pass for this one's.
    err.clear();
    EXPECT_FALSE(ExecRepassB(wxString::FromUTF8(svc.Sve()), wxT("/t/sve;jsessionid=S1"), wxT("taro"), wxT("1"), err));
    EXPECT_EQ(err, wxString(kReissueKeyVersionLoopMessage));
    // These are all posts of the reissue: the change gave up in step A and did not reach its own
    // step B.
    EXPECT_EQ(svc.Posts("B").size(), static_cast<size_t>(kMaxKeyVersionAnswers));

    err.clear();
    bool sent = false;
    EXPECT_FALSE(Reissue(sent, err));
    EXPECT_TRUE(sent);
    EXPECT_EQ(err, wxString(kReissueKeyVersionLoopMessage));
    EXPECT_EQ(svc.Posts("D").size(), static_cast<size_t>(kMaxKeyVersionAnswers));
    EXPECT_TRUE(seams.browserStarts.empty());
}

TEST_F(PasswordProtocol, KeyMaterialThatCannotBeDecipheredIsShown)
{
    // The client works with version 2 throughout, so the last answer is well formed but enciphered
    // under a digest that the client does not use.
    const std::string bad[] = {
        R"({"r":"S","id":"1"})",                          // none at all
        R"({"r":"S","id":"1","k1":"AAAA","k2":"AAAA"})",  // not whole blocks
        StepAReply(pc.Identify(wxT("3")), "1"),           // under another digest
    };
    for (const std::string& reply : bad) {
        SCOPED_TRACE(reply);
        // The reply is captured by value because the script outlives this round of the loop. Step
        // A serves the change and step D the reissue, so both meet the same material.
        svc.On("A", [reply](const Form&) { return reply; });
        svc.On("D", [reply](const Form&) { return reply; });
        wxString err;
        EXPECT_FALSE(Change(wxString(), err));
        EXPECT_EQ(err, wxString(kKeyMaterialMessage));
        bool sent = false;
        err.clear();
        EXPECT_FALSE(Reissue(sent, err));
        EXPECT_EQ(err, wxString(kKeyMaterialMessage));
    }
    // The steps that would carry password digests are not reached without a readable key pair.
    EXPECT_TRUE(svc.Posts("B").empty());
    EXPECT_TRUE(svc.Posts("E").empty());
}

TEST_F(PasswordProtocol, ReissueStepsDAndE)
{
    // The answer is enciphered for version 2, which the client uses from the start, so this
    // exchange has no "P" round.
    svc.On("D", [this](const Form&) { return StepAReply(v2, "RE-4"); });
    svc.On("E", [](const Form&) { return Answer(R"({"r":"E","m":"%E5%A4%B1%E6%95%97"})"); });
    bool sent = false;
    wxString err;
    // Step E refused after step D: the link is spent, the service's text is shown.
    EXPECT_FALSE(Reissue(sent, err));
    EXPECT_TRUE(sent);
    EXPECT_EQ(err, wxString::FromUTF8("失敗"));
    EXPECT_TRUE(seams.browserStarts.empty());

    // Only step E gets a new answer; the script for step D still stands.
    svc.On("E", [](const Form&) { return Answer(R"({"r":"S"})"); });
    const wxString withQuery = wxString::FromUTF8(svc.Sve()) + wxT("?x=1");
    ASSERT_TRUE(Reissue(sent, err, withQuery));
    // The refused attempt left its forms too, so the last one is taken. It is copied out of the
    // temporary vector and stays valid.
    const auto d = svc.Posts("D").back();
    EXPECT_EQ(d.at("p1"), Utf8(GetEncStr(wxT("taro"), GetReissueCipherKey(), GetReissueCipherIv(), false)));
    EXPECT_EQ(d.at("p2"), Utf8(GetEncStr(v2.pcid1, GetReissueCipherKey(), GetReissueCipherIv(), false)));
    EXPECT_EQ(d.at("p3"), Utf8(GetEncStr(wxT("LINK-7"), GetReissueCipherKey(), GetReissueCipherIv(), false)));
    EXPECT_EQ(d.at("p6"), "2");
    const auto e = svc.Posts("E").back();
    EXPECT_EQ(e.at("p1"), "RE-4");
    // The link text travels twice in step E: in p2 exactly as step D sent it, under the reissue
    // pair, and in p4 under the step pair.
    EXPECT_EQ(e.at("p2"), d.at("p3"));
    EXPECT_EQ(e.at("p3"), Utf8(GetEncStr(Sha1Hex(wxT("new-pass1")), kStepKey, kStepIv, false)));
    EXPECT_EQ(e.at("p4"), Utf8(GetEncStr(wxT("LINK-7"), kStepKey, kStepIv, false)));
    // Two attempts, one start: the refused one opened no browser.
    ASSERT_EQ(seams.browserStarts.size(), 1u);
    EXPECT_EQ(seams.browserStarts[0].second, withQuery + wxT("?toid=w.WReissuePwd&st=F"));
}

// Each row fails one check and gives that check's message, which also fixes the order: empty
// fields first, then the comparison of the passwords, then the policy.
TEST_F(PasswordProtocol, InputAndPolicyChecksComeBeforeAnyPost)
{
    // Under "8,16,1,1,0" the password "abcdefgh" has the 8 characters asked for and fails for want
    // of a digit. The last row's policy has four numbers instead of five and cannot be read at
    // all.
    struct ChangeCase {
        const wchar_t *user, *oldPw, *newPw, *newPw2;
        const char* policy;
        const wchar_t* expected;
    } changes[] = {
        {L"", L"o", L"n", L"n", "0,0,0,0,0", L"M:ユーザIDが入力されていません。"},
        {L"u", L"", L"n", L"n", "0,0,0,0,0", L"M:旧パスワードが入力されていません。"},
        {L"u", L"o", L"", L"n", "0,0,0,0,0", L"M:新パスワードが入力されていません。"},
        {L"u", L"o", L"n", L"", "0,0,0,0,0", L"M:新パスワード（確認）が入力されていません。"},
        {L"u", L"o", L"n", L"N", "0,0,0,0,0", L"M:新パスワードと新パスワード（確認）が一致しません。"},
        {L"u", L"o", L"o", L"o", "0,0,0,0,0", L"M:新パスワードには旧パスワードと同じ値は指定できません。"},
        {L"u", L"o", L"abcdefgh", L"abcdefgh", "8,16,1,1,0", L"M:パスワードに、数字は 1 文字以上必要です。"},
        {L"u", L"o", L"n", L"n", "8,16,1,1", kPasswordPolicyUnreadableMessage},
    };
    for (const ChangeCase& c : changes) {
        SCOPED_TRACE(Utf8(c.expected));
        wxString err;
        EXPECT_FALSE(ExecPassChange(wxString::FromUTF8(svc.Sve()), wxT("RK"), ChangeChk(c.policy), wxString(), wxT("1"),
                                    c.user, c.oldPw, c.newPw, c.newPw2, err));
        EXPECT_EQ(err, wxString(c.expected));
    }
    // The reissue asks for no old password, so the checks on it are absent. "abc" has 3 characters
    // where "4,0,0,0,0" asks for 4.
    struct ReissueCase {
        const wchar_t *user, *newPw, *newPw2;
        const char* policy;
        const wchar_t* expected;
    } reissues[] = {
        {L"", L"n", L"n", "0,0,0,0,0", L"M:ユーザIDが入力されていません。"},
        {L"u", L"", L"n", "0,0,0,0,0", L"M:新パスワードが入力されていません。"},
        {L"u", L"n", L"", "0,0,0,0,0", L"M:新パスワード（確認）が入力されていません。"},
        // The mismatch is found before the (unreadable) policy is looked at.
        {L"u", L"n", L"N", "x", L"M:新パスワードと新パスワード（確認）が一致しません。"},
        {L"u", L"abc", L"abc", "4,0,0,0,0", L"M:パスワードの長さは 4 文字以上必要です。"},
        {L"u", L"n", L"n", "", kPasswordPolicyUnreadableMessage},
    };
    for (const ReissueCase& c : reissues) {
        SCOPED_TRACE(Utf8(c.expected));
        wxString err;
        bool sent = false;
        EXPECT_FALSE(ExecRepassDE(wxString::FromUTF8(svc.Sve()), c.user, c.newPw, c.newPw2, ReissueChk(c.policy),
                                  wxT("P"), wxT("1"), sent, err));
        // The link from the mail-in address counts as spent once something was sent, so a mere
        // input error must leave this false.
        EXPECT_FALSE(sent);
        EXPECT_EQ(err, wxString(c.expected));
    }
    wxString err;
    EXPECT_FALSE(ExecRepassB(wxString::FromUTF8(svc.Sve()), wxT("/t/sve"), wxString(), wxT("1"), err));
    EXPECT_EQ(err, wxT("M:ユーザIDが入力されていません。"));
    // Covers all calls above, of the change and of both reissue stages, since the service is
    // shared.
    EXPECT_EQ(svc.AllPosts(), 0u);
    EXPECT_TRUE(seams.messages.empty());
}

TEST_F(PasswordProtocol, FirstReissueStageShowsTheServicesMessage)
{
    svc.On("B", [](const Form&) { return Answer(R"({"r":"S","m":""})"); });
    wxString err;
    // The endpoint path is joined to the page's scheme and host.
    ASSERT_TRUE(ExecRepassB(wxString::FromUTF8(svc.Sve()) + wxT("/x/y?z"), wxT("/t/sve;jsessionid=S9"), wxT("taro"),
                            wxT("2"), err));
    // A success shows its message box even when the service's text is empty.
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_EQ(seams.messages[0].text, wxString());
    EXPECT_EQ(seams.messages[0].title, wxT("メッセージ"));
    const auto b = svc.Posts("B");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].at("toid"), "w.WReissuePwd");
    EXPECT_EQ(b[0].at("p2"), Utf8(GetEncStr(v2.pcid1, GetReissueCipherKey(), GetReissueCipherIv(), false)));
    // This step has the key version in p5; steps A and D have it in p6.
    EXPECT_EQ(b[0].at("p5"), "2");

    svc.On("B", [](const Form&) { return Answer(R"({"r":"E","m":"M%3A%E6%9C%AA%E7%99%BB%E9%8C%B2"})"); });
    EXPECT_FALSE(ExecRepassB(wxString::FromUTF8(svc.Sve()), wxT("/t/sve"), wxT("taro"), wxT("2"), err));
    // The service's text names no kind of the client's: it is marked to be shown whole.
    EXPECT_EQ(err, wxString::FromUTF8("W:M:未登録"));
}

TEST_F(PasswordProtocol, ARefusedScreenShowsTheServicesMessage)
{
    // "このPCは登録されていません。" percent-encoded, as the service writes every text.
    const std::string refusal =
        R"({"r":"E","m":"%E3%81%93%E3%81%AEPC%E3%81%AF%E7%99%BB%E9%8C%B2%E3%81%95%E3%82%8C%E3%81%A6%E3%81%84%E3%81%BE%E3%81%9B%E3%82%93%E3%80%82"})";
    using Prepare = bool (*)(wxWindow*, const wxString&, const wxString&, picojson::value&, wxString&, wxString&);
    // Both screens are fetched by functions of the same signature, so one table serves them. The
    // change screen's post names no step and is found under "", the reissue screen's under "A".
    struct Case {
        const char* name;
        Prepare prepare;
        const char* step;  // how the script knows the screen's post
        std::string reply;
        const char* shown;  // null: the screen is read
    };
    const Case cases[] = {
        {"change screen refused", PreparePassChange, "", refusal, "このPCは登録されていません。"},
        {"reissue screen refused", PrepareRepass, "A", refusal, "このPCは登録されていません。"},
        {"refused without a text", PreparePassChange, "", R"({"r":"E"})", nullptr},
        {"a screen that says S", PrepareRepass, "A", R"({"r":"S","url/sve":"/t/sve"})", nullptr},
        {"a screen without r", PreparePassChange, "", R"({"messageid":"","url/sve":"/t/sve"})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = c.reply;
        // Rows that share a step overwrite each other's script, so each row sees its own reply.
        svc.On(c.step, [reply](const Form&) { return reply; });
        picojson::value screen;
        wxString messageId, message;
        const bool prepared = c.prepare(nullptr, wxString::FromUTF8(svc.Sve()) + wxT("/x"),
                                        wxT("/t/sve;jsessionid=S1"), screen, messageId, message);
        // Derived from the reply itself: among these rows only a refusal contains the quoted
        // letter. An "r" of "S" and a missing "r" both count as a screen that was read.
        const bool refused = c.reply.find("\"E\"") != std::string::npos;
        EXPECT_EQ(prepared, !refused);
        // A null text has two meanings, settled by refused: a refusal without "m" gets the
        // client's own message, and a screen that was read leaves the message empty.
        if (c.shown)
            EXPECT_EQ(message, wxString::FromUTF8(c.shown));
        else if (refused)
            EXPECT_EQ(message, wxString(kRefusedWithoutTextMessage));
        else
            EXPECT_EQ(message, wxString());
    }
    // The refusal goes back to the caller in message; the functions show no box themselves.
    EXPECT_TRUE(seams.messages.empty());
}
