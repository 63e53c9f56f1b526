// The initial setting and the terminal registration against the real
// tolvane-service: the number from the mail, user ID and password register
// this PC under the page's key version, after which the logon works; every
// refusal a user can meet comes back with its message.
#include "exchanges/InitialSetting.h"
#include "exchanges/Logon.h"

#include "../logon/LogonFixture.h"
#include "support/HttpFixtures.h"
#include "support/ServiceProcess.h"
#include "transport/ServiceRequest.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Drives the client's registration exchanges against a service process started for each test, and
// compares the client's result and message with the service's own list of terminals. In the
// two-page path SendNumber fills a JSON value from which Register takes the public key, u and
// version, along with the same LogonPage. The registration page carries those values itself, and
// its exchange ends by opening an address in the browser. A number can be sent more than once, but
// a successful registration spends it. The PC's identity comes from the fake PC's seed, which a
// test may change midway.
const wxString kNumberRefused = wxT("初期設定番号が正しくないか、有効期限が切れています。");
// The same text answers a wrong password and a different user, so it does not tell which of the
// two was at fault.
const wxString kBadUserOrPassword = wxT("ユーザIDまたはパスワードが正しくありません。");

class RegistrationExchangeTest : public ::testing::Test {
protected:
    // The service starts in the constructor body, when the application data, proxy and PC members
    // are already in place.
    RegistrationExchangeTest()
    {
        ServiceProcess::Options o;
        o.demo = true;
        service = std::make_unique<ServiceProcess>(o);
    }
    // Without a lifetime the service applies its own; "0" gives a number that has already expired
    // when it is used. The number is the first nine characters of the command's output and the
    // rest is dropped. A failed command is reported, but the test goes on with whatever was
    // printed.
    std::string Number(const std::string& user, const char* lifetime = nullptr)
    {
        std::vector<std::string> args{"issue-number", user};
        if (lifetime) args.push_back(lifetime);
        int status = -1;
        const std::string out = service->admin(args, &status);
        EXPECT_EQ(status, 0);
        return out.substr(0, 9);
    }
    // The number as the user reads it in the last mail of the outbox.
    std::string NumberFromMail()
    {
        // Kept in a named local because the match holds iterators into it.
        const std::string outbox = service->admin({"outbox"});
        std::smatch m;
        std::string last;
        // Each search resumes where the last match ended and overwrites the result, so the last
        // number in the outbox wins. With no match the result is empty, which the caller's length
        // check catches.
        for (auto it = outbox.cbegin(); std::regex_search(it, outbox.cend(), m, std::regex("初期設定番号: ([0-9]{9})"));
             it = m[0].second)
            last = m[1];
        return last;
    }
    // Version and pcid1 are searched as one string with a blank between, so both must stand
    // together in the user's list. pcid2 is not compared.
    bool Knows(const std::string& user, const std::string& version, const WinIdRecord& kv)
    {
        return service->admin({"terminals", user}).find(version + " " + Utf8(kv.pcid1)) != std::string::npos;
    }
    // Sends a number from a fresh logon page.
    bool SendNumber(const LogonPage& page, const wxString& number, picojson::value& json, wxString& id,
                    wxString& msg)
    {
        return ExecInitialSetting1(nullptr, page.url, page.urlSve, number, json, id, msg);
    }
    // conf must be the value a successful SendNumber filled. The version comes from conf, not from
    // the page, and only the public key is URL-decoded.
    bool Register(const LogonPage& page, const picojson::value& conf, const wxString& user, const wxString& pw,
                  wxString& id, wxString& msg)
    {
        return ExecInitialSetting2(nullptr, page.url, page.urlSve, user, pw,
                                   UrlDecodeText(conf, "pubkey"), Text(conf, "u"), Text(conf, "version"), id, msg);
    }
    static wxString Text(const picojson::value& v, const char* key)
    {
        // The type is tested first because picojson must not be asked for a key on a value that is
        // not an object. A missing key reads as empty text, and a number is turned into its text
        // by to_str.
        if (!v.is<picojson::object>() || !v.contains(key)) return wxString();
        return wxString::FromUTF8(v.get(key).to_str());
    }
    // As the dialogs read the public key.
    static wxString UrlDecodeText(const picojson::value& v, const char* key) { return UrlDecode(Text(v, key)); }

    // Members are destroyed in reverse order, so the service ends while the data folder and the
    // fake PC still exist.
    ScopedAppData appData;
    ScopedNoEnvironmentProxy noProxy;
    SeamRecorder seams;
    FakePc pc{"pc-new"};
    std::unique_ptr<ServiceProcess> service;
};

}  // namespace

TEST_F(RegistrationExchangeTest, FirstUseRegistersThePcAndTheLogonFollows)
{
    // The returned number is ignored on purpose: the test takes it from the mail, as a user would.
    Number("taro");
    const std::string number = NumberFromMail();
    ASSERT_EQ(number.size(), 9u);
    const LogonPage page = FetchLogonPage(service->baseUrl());
    picojson::value conf;
    wxString id, msg;
    ASSERT_TRUE(SendNumber(page, wxString::FromUTF8(number), conf, id, msg)) << Utf8(msg);
    EXPECT_TRUE(id.empty());
    EXPECT_TRUE(msg.empty());
    ASSERT_FALSE(Text(conf, "pubkey").empty());
    ASSERT_FALSE(Text(conf, "u").empty());
    // The PC is looked up under page.version further down, while Register sends the version from
    // conf, so the two have to agree.
    EXPECT_EQ(Text(conf, "version"), page.version);

    // The refusals the second page meets first; the number stays usable through them.
    struct Case {
        const char* name;
        const wchar_t* user;
        const wchar_t* password;
        wxString message;
    } refusals[] = {
        {"empty user ID", L"", L"taro-pass1", wxT("M:ユーザIDが入力されていません。")},
        {"empty password", L"taro", L"", wxT("M:パスワードが入力されていません。")},
        {"wrong password", L"taro", L"taro-pass9", kBadUserOrPassword},
        {"another user", L"demo", L"demo-pass1", kBadUserOrPassword},
    };
    // All four attempts reuse one conf, and so does the successful one after them, which shows
    // that a refusal uses up neither the number nor u.
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        id.clear();
        msg.clear();
        EXPECT_FALSE(Register(page, conf, c.user, c.password, id, msg));
        EXPECT_EQ(msg, c.message);
    }
    const WinIdRecord kv = pc.Identify(page.version);
    // The same lookup is made before and after the successful call, so the later hit can only come
    // from that registration.
    EXPECT_FALSE(Knows("taro", Utf8(page.version), kv));

    msg.clear();
    ASSERT_TRUE(Register(page, conf, wxT("taro"), wxT("taro-pass1"), id, msg)) << Utf8(msg);
    EXPECT_TRUE(Knows("taro", Utf8(page.version), kv));
    EXPECT_TRUE(seams.messages.empty());

    // The wizard's last page logs on with the logon page it started from.
    bool sent = false;
    wxString err;
    ASSERT_TRUE(ExecLogon(page.url, page.urlSve, page.urlSvh, wxT("taro"), wxT("taro-pass1"), page.reqkey,
                          page.version, sent, err))
        << Utf8(err);
    ASSERT_EQ(seams.browserStarts.size(), 1u);
    EXPECT_NE(seams.browserStarts[0].second.Find(wxT("toid=w.WRtnResult")), wxNOT_FOUND);

    // The number has been spent.
    picojson::value again;
    id.clear();
    msg.clear();
    // A fresh page is used, so the refusal is due to the number and not to an old page.
    EXPECT_FALSE(SendNumber(FetchLogonPage(service->baseUrl()), wxString::FromUTF8(number), again, id, msg));
    EXPECT_EQ(msg, kNumberRefused);
}

TEST_F(RegistrationExchangeTest, NumbersThatAreNotValidAreRefused)
{
    // Issued with lifetime 0, so it is a genuine number that fails only by its age.
    const std::string expired = Number("taro", "0");
    // reachesService separates the two sources of refusal: the client's own checks on empty input
    // and length, and the service's answer. Nine blanks pass the length check because they are
    // counted untrimmed, so the service refuses them.
    struct Case {
        const char* name;
        wxString number;
        wxString message;
        bool reachesService;
    } cases[] = {
        {"never issued", wxT("123456789"), kNumberRefused, true},
        {"expired", wxString::FromUTF8(expired), kNumberRefused, true},
        {"nine blanks are sent as typed", wxT("         "), kNumberRefused, true},
        {"empty", wxT(""), wxT("M:番号が入力されていません。"), false},
        {"eight characters", wxT("12345678"), wxT("M:番号の桁数が９桁ではありません。"), false},
        {"ten characters", wxT("1234567890"), wxT("M:番号の桁数が９桁ではありません。"), false},
    };
    // An endpoint that records what reaches it shows which checks come before any request.
    HttpTestServer recorder;
    recorder.routes().Post(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    recorder.Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picojson::value json;
        wxString id, msg;
        EXPECT_FALSE(SendNumber(FetchLogonPage(service->baseUrl()), c.number, json, id, msg));
        EXPECT_EQ(msg, c.message);
        // A message id is expected only with a service refusal: "123456789" yields one, "12345678"
        // leaves id empty.
        EXPECT_EQ(id.empty(), !c.reachesService);
        if (!c.reachesService) {
            // The call to the real service cannot show that nothing was sent, so the same input is
            // tried again on the recorder, whose request list must stay empty.
            EXPECT_FALSE(ExecInitialSetting1(nullptr, wxString::FromUTF8(recorder.Url("/p")), wxT("/sve"), c.number,
                                             json, id, msg));
            EXPECT_TRUE(recorder.Requests().empty());
        }
    }
    EXPECT_TRUE(seams.messages.empty());  // the caller shows the message, not the exchange
}

TEST_F(RegistrationExchangeTest, ANumberRegistersOnePcOnly)
{
    const wxString number = wxString::FromUTF8(Number("taro"));
    const LogonPage first = FetchLogonPage(service->baseUrl());
    const LogonPage second = FetchLogonPage(service->baseUrl());
    picojson::value conf1, conf2;
    wxString id, msg;
    ASSERT_TRUE(SendNumber(first, number, conf1, id, msg));
    // Both pages send the number before either registers; the second success shows that sending
    // alone does not spend it.
    ASSERT_TRUE(SendNumber(second, number, conf2, id, msg));
    ASSERT_TRUE(Register(first, conf1, wxT("taro"), wxT("taro-pass1"), id, msg)) << Utf8(msg);
    // From here on the client identifies itself as another PC, so user and password are right and
    // only the spent number can cause the refusal.
    pc.SetSeed("pc-other");
    EXPECT_FALSE(Register(second, conf2, wxT("taro"), wxT("taro-pass1"), id, msg));
    EXPECT_EQ(msg, kNumberRefused);
    EXPECT_FALSE(Knows("taro", Utf8(second.version), pc.Identify(second.version)));
}

TEST_F(RegistrationExchangeTest, RegistrationPageRegistersAndOpensTheCompletionPage)
{
    const std::string number = Number("taro");
    // The number travels in the page address, so no SendNumber is needed; the page's own JSON
    // supplies the user name, public key and u.
    const LogonPage page = FetchLogonPage(service->baseUrl(), "/tolvane/svh?toid=m.MSetpcPage&n=" + number);
    EXPECT_EQ(Text(page.json, "uname"), wxT("taro"));
    ASSERT_TRUE(page.urlSve.StartsWith(wxString::FromUTF8(service->baseUrl())));
    // sent and msg are reset on every call, so a value left by an earlier case cannot satisfy a
    // later check.
    auto regist = [&](const wxString& user, const wxString& pw, bool& sent, wxString& msg) {
        sent = false;
        msg.clear();
        return ExecRegist(page.url, page.urlSve, page.urlSvh, user, pw, UrlDecodeText(page.json, "pubkey"),
                          Text(page.json, "u"), page.version, sent, msg);
    };
    struct Case {
        const char* name;
        const wchar_t* user;
        const wchar_t* password;
        wxString message;
        // True once the request has gone out, whatever the answer: the wrong password gives sent
        // true with a false result.
        bool sent;
    } refusals[] = {
        {"empty user ID", L"", L"taro-pass1", wxT("M:ユーザIDが入力されていません。"), false},
        {"empty password", L"taro", L"", wxT("M:パスワードが入力されていません。"), false},
        {"wrong password", L"taro", L"nope", kBadUserOrPassword, true},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        bool sent = false;
        wxString msg;
        EXPECT_FALSE(regist(c.user, c.password, sent, msg));
        EXPECT_EQ(msg, c.message);
        EXPECT_EQ(sent, c.sent);
    }
    EXPECT_TRUE(seams.browserStarts.empty());

    bool sent = false;
    wxString msg;
    ASSERT_TRUE(regist(wxT("taro"), wxT("taro-pass1"), sent, msg)) << Utf8(msg);
    EXPECT_TRUE(sent);
    EXPECT_TRUE(Knows("taro", Utf8(page.version), pc.Identify(page.version)));
    ASSERT_EQ(seams.browserStarts.size(), 1u);
    EXPECT_EQ(seams.browserStarts[0].second, wxString::FromUTF8(service->baseUrl()) + wxT("/tolvane/svh?toid=m.MComp"));

    // The page's number is spent with it.
    picojson::value json;
    wxString id;
    // This number was not sent through SendNumber before, so it is the registration page that used
    // it up.
    EXPECT_FALSE(SendNumber(FetchLogonPage(service->baseUrl()), wxString::FromUTF8(number), json, id, msg));
    EXPECT_EQ(msg, kNumberRefused);
}

TEST_F(RegistrationExchangeTest, SecondPageRefusalShowsTheServiceTextAsWritten)
{
    Number("taro");
    const LogonPage page = FetchLogonPage(service->baseUrl());
    picojson::value conf;
    wxString id, msg;
    // The real service is needed only for a usable public key, u and version; the refusals
    // themselves come from the local server below.
    ASSERT_TRUE(SendNumber(page, wxString::FromUTF8(NumberFromMail()), conf, id, msg)) << Utf8(msg);

    // The reply comes percent-encoded on the wire, as the service sends it.
    std::string refusal;
    HttpTestServer server;
    // The handler captures refusal by reference, and each exchange waits for its reply, so the
    // text set before a call is the one it receives. It is pasted into the JSON unescaped, so a
    // case must not contain a quote or a backslash.
    server.routes().Post(R"(/t/sve.*)", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"r":"E","m":")" + refusal + R"("})", "application/json");
    });
    server.Start();
    // The text must be decoded exactly once. "%25E7%2595" becomes "%E7%95" and stays so, where a
    // second pass would take it for bytes; "a%2Bb" keeps its plus sign. In the last case decoding
    // gives "R&D<br />次", and the break tag is then shown as a line feed.
    struct Case {
        const char* onTheWire;
        const wchar_t* shown;
    } cases[] = {
        {"%E7%95%AA%E5%8F%B7NG", L"番号NG"},
        {"50%25%20off", L"50% off"},
        {"100%25", L"100%"},
        {"a%2Bb", L"a+b"},
        {"%25E7%2595", L"%E7%95"},
        {"R%26D%3Cbr%20%2F%3E%E6%AC%A1", L"R&D\n次"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onTheWire);
        refusal = c.onTheWire;
        msg.clear();
        EXPECT_FALSE(ExecInitialSetting2(nullptr, wxString::FromUTF8(server.Url("/t/page")), wxT("/t/sve"),
                                         wxT("taro"), wxT("taro-pass1"), UrlDecodeText(conf, "pubkey"),
                                         Text(conf, "u"), Text(conf, "version"), id, msg));
        EXPECT_EQ(msg, wxString(c.shown));
    }
}
