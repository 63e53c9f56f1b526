// Every exchange against a service that answers one step badly: the exchange
// fails and the user is told, in a box already shown or in the text the
// dialog shows; where the request reached the service and changes something
// there, the text says that it may have taken effect. A service text that
// begins like one of the client's own kinds ("E:", "D:") is shown as an
// ordinary message and never ends the client.
#include "exchanges/AccountSetting.h"
#include "exchanges/ExchangeSteps.h"
#include "exchanges/InitialSetting.h"
#include "exchanges/Logon.h"
#include "exchanges/PasswordChange.h"
#include "exchanges/PasswordReissue.h"

#include "LogonFixture.h"
#include "base/ServiceConfig.h"
#include "security/Ciphers.h"
#include "transport/Messages.h"
#include "transport/ServiceRequest.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

/// What the service answers for one step (or a form without steps, by its "toid").
struct Answer {
    int status = 200;
    std::string body;
};

/// A service whose answers the test sets per step; unset steps answer "S".
class MisbehavingService {
public:
    MisbehavingService()
    {
        server_.routes().Post(R"(/t/sve.*)", [this](const httplib::Request& req, httplib::Response& res) {
            const Form f = ParseForm(req.body);
            const std::string key = f.count("step") ? f.at("step") : f.count("st") ? f.at("st") : f.at("toid");
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = answers_.find(key);
            const Answer a = it == answers_.end() ? Answer{200, R"({"r":"S"})"} : it->second;
            res.status = a.status;
            res.set_content(a.body, "application/json");
        });
        // An ordinary page where a sign-on hand-over page was expected.
        server_.routes().Get("/t/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><title>Portal</title><body>welcome</body></html>", "text/html");
        });
        server_.Start();
    }
    void On(const std::string& step, const Answer& a)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_[step] = a;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.clear();
    }
    std::string Url(const std::string& path) const { return server_.Url(path); }

private:
    HttpTestServer server_;
    std::mutex mutex_;
    std::map<std::string, Answer> answers_;
};

// Public: the table's exchanges reach into it.
class UntoldFailures : public ::testing::Test {
public:
    wxString Sve() const { return wxString::FromUTF8(svc.Url("/t/sve;jsessionid=S1")); }
    wxString Page() const { return wxString::FromUTF8(svc.Url("/t/svh?toid=login")); }
    wxString Chk(const wxString& key, const wxString& iv) { return GetEncStr(wxT("0,0,0,0,0"), key, iv, false); }

    ScopedAppData appData;
    SeamRecorder seams;
    FakePc pc{"pc-untold"};
    WinIdRecord v2 = pc.Identify(wxT("2"));
    RsaKey rsa;
    MisbehavingService svc;
};

/// One exchange, run to its end; false when it failed. `message` receives what the dialog would show.
using Run = std::function<bool(UntoldFailures&, wxString& message)>;

struct Exchange {
    const char* name;
    const char* step;               // the step that misbehaves
    const wchar_t* mayHaveTakenEffect;  // null: the step changes nothing at the service
    Run run;
};

}  // namespace

TEST_F(UntoldFailures, EveryFailedExchangeTellsTheUser)
{
    const std::string stepA = StepAReply(v2, "ID-1");
    const struct {
        const char* name;
        Answer answer;
        bool refusal;
    } bad[] = {
        {"empty answer", {200, ""}, false},
        {"not JSON", {200, "<html>busy</html>"}, false},
        {"JSON but no object", {200, R"(["S"])"}, false},
        {"refusal without text", {200, R"({"r":"E","messageid":"Refused"})"}, true},
        {"server error", {500, "oops"}, false},
    };
    const Exchange exchanges[] = {
        {"logon, step A", "A", nullptr,
         [](UntoldFailures& t, wxString& m) {
             bool sent = false;
             return ExecLogon(t.Page(), wxT("/t/sve;jsessionid=S1"), wxT("/t/svh"), wxT("taro"), wxT("pw-1"),
                              wxT("RK"), wxT("2"), sent, m);
         }},
        {"logon, step B", "B", nullptr,
         [](UntoldFailures& t, wxString& m) {
             bool sent = false;
             return ExecLogon(t.Page(), wxT("/t/sve;jsessionid=S1"), wxT("/t/svh"), wxT("taro"), wxT("pw-1"),
                              wxT("RK"), wxT("2"), sent, m);
         }},
        {"number request", "m.MConf", nullptr,
         [](UntoldFailures& t, wxString& m) {
             picojson::value json;
             wxString id;
             return ExecInitialSetting1(nullptr, t.Page(), wxT("/t/sve;jsessionid=S1"), wxT("123456789"), json,
                                        id, m);
         }},
        {"initial-setting registration", "m.MSetpc", kRegistrationMayHaveTakenEffect,
         [](UntoldFailures& t, wxString& m) {
             wxString id;
             return ExecInitialSetting2(nullptr, t.Page(), wxT("/t/sve;jsessionid=S1"), wxT("taro"), wxT("pw-1"),
                                        wxString::FromUTF8(t.rsa.PublicBase64()), wxT("U"), wxT("2"), id, m);
         }},
        {"registration page", "m.MSetpc", kRegistrationMayHaveTakenEffect,
         [](UntoldFailures& t, wxString& m) {
             bool sent = false;
             return ExecRegist(t.Page(), t.Sve(), wxT("/t/svh"), wxT("taro"), wxT("pw-1"),
                               wxString::FromUTF8(t.rsa.PublicBase64()), wxT("U"), wxT("2"), sent, m);
         }},
        {"password change screen", "w.WLgsub", nullptr,
         [](UntoldFailures& t, wxString& m) {
             picojson::value json;
             wxString id;
             return PreparePassChange(nullptr, t.Page(), wxT("/t/sve;jsessionid=S1"), json, id, m);
         }},
        {"password change, step B", "B", kPassChangeMayHaveTakenEffect,
         [](UntoldFailures& t, wxString& m) {
             return ExecPassChange(t.Sve(), wxT("RK"), t.Chk(GetPasswordChangeCipherKey(), GetPasswordChangeCipherIv()),
                                   wxString(), wxT("2"), wxT("taro"), wxT("old-pw-1"), wxT("new-pw-1"),
                                   wxT("new-pw-1"), m);
         }},
        {"reissue request", "B", kReissueMailMayHaveBeenSent,
         [](UntoldFailures& t, wxString& m) {
             return ExecRepassB(t.Page(), wxT("/t/sve;jsessionid=S1"), wxT("taro"), wxT("2"), m);
         }},
        {"reissue, step D", "D", kReissueLinkMayBeUsed,
         [](UntoldFailures& t, wxString& m) {
             bool sent = false;
             return ExecRepassDE(t.Sve(), wxT("taro"), wxT("new-pw-1"), wxT("new-pw-1"),
                                 t.Chk(GetReissueCipherKey(), GetReissueCipherIv()), wxT("LINK"), wxT("2"), sent, m);
         }},
        {"reissue, step E", "E", kReissueMayHaveTakenEffect,
         [](UntoldFailures& t, wxString& m) {
             bool sent = false;
             return ExecRepassDE(t.Sve(), wxT("taro"), wxT("new-pw-1"), wxT("new-pw-1"),
                                 t.Chk(GetReissueCipherKey(), GetReissueCipherIv()), wxT("LINK"), wxT("2"), sent, m);
         }},
        {"account sign-on", "", nullptr,
         [](UntoldFailures& t, wxString& m) {
             picojson::value json;
             wxString id;
             return PrepareAccountSetting(wxString::FromUTF8(t.svc.Url("/t/plain")), json, id, m);
         }},
    };
    for (const Exchange& x : exchanges) {
        for (const auto& b : bad) {
            SCOPED_TRACE(std::string(x.name) + ", " + b.name);
            svc.Clear();
            for (const char* identifying : {"A", "D"}) svc.On(identifying, {200, stepA});
            if (*x.step) svc.On(x.step, b.answer);
            seams.messages.clear();
            wxString message;
            EXPECT_FALSE(x.run(*this, message));
            EXPECT_TRUE(!message.empty() || !seams.messages.empty()) << "nobody was told";
            if (x.mayHaveTakenEffect && !b.refusal) {
                EXPECT_EQ(Utf8(message), Utf8(x.mayHaveTakenEffect));
            } else if (x.mayHaveTakenEffect) {
                EXPECT_NE(Utf8(message), Utf8(x.mayHaveTakenEffect));
            }
            if (!*x.step) break;  // one failure is enough where no step can misbehave
        }
    }
    EXPECT_TRUE(seams.endStatuses.empty());
}

TEST_F(UntoldFailures, ServiceTextsThatLookLikeTheClientsKindsAreOrdinaryMessages)
{
    const struct {
        const char* name;
        const char* text;  // the service's message, UTF-8
    } texts[] = {
        {"error kind", "E:停止"},
        {"download kind", "D:完了"},
        {"information kind", "M:お知らせ"},
        {"the warning mark itself", "W:注意"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        const std::string encoded = Utf8(MyJsonEncode(wxString::FromUTF8(t.text)));
        seams.messages.clear();

        // A refusal of a step, shown by the dialog.
        svc.Clear();
        svc.On("A", {200, R"({"r":"E","m":")" + encoded + R"("})"});
        bool sent = false;
        wxString message;
        ASSERT_FALSE(ExecLogon(Page(), wxT("/t/sve;jsessionid=S1"), wxT("/t/svh"), wxT("taro"), wxT("pw-1"), wxT("RK"),
                               wxT("2"), sent, message));
        ShowTolvaneMessage(message);

        // A page that carries a message.
        svc.On("w.WLgsub", {200, R"({"messageid":"X","message":")" + encoded + R"("})"});
        picojson::value json;
        wxString id;
        message.clear();
        ASSERT_FALSE(PreparePassChange(nullptr, Page(), wxT("/t/sve;jsessionid=S1"), json, id, message));
        ShowTolvaneMessage(message);

        // The success notice of the reissue request, shown by the exchange itself.
        svc.On("A", {200, StepAReply(v2, "ID-1")});
        svc.On("B", {200, R"({"r":"S","m":")" + encoded + R"("})"});
        message.clear();
        ASSERT_TRUE(ExecRepassB(Page(), wxT("/t/sve;jsessionid=S1"), wxT("taro"), wxT("2"), message));

        ASSERT_EQ(seams.messages.size(), 3u);
        for (const RecordedMessage& m : seams.messages) {
            EXPECT_EQ(Utf8(m.text), t.text);
            EXPECT_EQ(Utf8(m.title), "メッセージ");
        }
        EXPECT_TRUE(seams.endStatuses.empty()) << "a service text ended the client";
    }
    // The client's own texts keep their kinds.
    seams.messages.clear();
    ShowTolvaneMessage(wxT("E:own error"));
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_EQ(Utf8(seams.messages[0].text), "own error");
    EXPECT_EQ(seams.endStatuses.size(), 1u);
}
