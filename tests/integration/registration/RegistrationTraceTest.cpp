// A whole first use with every trace record captured: the number request, the
// registration, the logon that follows and a registration from the service's
// registration page. No record may carry the password, its digest, the PC's
// digests or a key of the chain.
#include "exchanges/InitialSetting.h"
#include "exchanges/KeyChain.h"
#include "exchanges/Logon.h"

#include "../logon/LogonFixture.h"
#include "security/Ciphers.h"
#include "support/HttpFixtures.h"
#include "support/ServiceProcess.h"
#include "support/TraceCollector.h"
#include "transport/JsonReply.h"
#include "transport/ServiceRequest.h"

#include <gtest/gtest.h>

#include <set>

using namespace Tolvane;
using namespace Tolvane::Testing;

TEST(RegistrationTrace, NoSecretReachesTheTrace)
{
    ScopedAppData appData;
    ScopedNoEnvironmentProxy noProxy;
    SeamRecorder seams;
    FakePc pc("pc-trace-reg");
    ServiceProcess::Options o;
    o.demo = true;
    ServiceProcess service(o);
    service.admin({"add-user", "hanako", "Hanako-Secret-5"});
    const wxString password = wxT("Hanako-Secret-5");
    const std::string number = service.admin({"issue-number", "hanako"}).substr(0, 9);
    const std::string number2 = service.admin({"issue-number", "hanako"}).substr(0, 9);

    TraceCollector trace;
    // The wizard: number, registration, logon.
    const LogonPage page = FetchLogonPage(service.baseUrl());
    picojson::value conf;
    wxString id, msg;
    ASSERT_TRUE(ExecInitialSetting1(nullptr, page.url, page.urlSve, wxString::FromUTF8(number), conf, id, msg));
    const wxString pubkey = UrlDecode(SafeGetWxStringFromJsonObject(conf, wxT("pubkey")));
    const wxString uparam = SafeGetWxStringFromJsonObject(conf, wxT("u"));
    // A refused try first, then the right password.
    EXPECT_FALSE(ExecInitialSetting2(nullptr, page.url, page.urlSve, wxT("hanako"), wxT("Wrong-Secret-6"), pubkey,
                                     uparam, page.version, id, msg));
    ASSERT_TRUE(ExecInitialSetting2(nullptr, page.url, page.urlSve, wxT("hanako"), password, pubkey, uparam,
                                    page.version, id, msg))
        << Utf8(msg);
    bool sent = false;
    wxString err;
    ASSERT_TRUE(ExecLogon(page.url, page.urlSve, page.urlSvh, wxT("hanako"), password, page.reqkey, page.version,
                          sent, err));
    // The registration page, for a second PC.
    pc.SetSeed("pc-trace-reg-2");
    const LogonPage reg = FetchLogonPage(service.baseUrl(), "/tolvane/svh?toid=m.MSetpcPage&n=" + number2);
    ASSERT_TRUE(ExecRegist(reg.url, reg.urlSve, reg.urlSvh, wxT("hanako"), password,
                           UrlDecode(SafeGetWxStringFromJsonObject(reg.json, wxT("pubkey"))),
                           SafeGetWxStringFromJsonObject(reg.json, wxT("u")), reg.version, sent, msg))
        << Utf8(msg);
    const std::vector<Platform::TraceRecord> records = trace.Finish();

    const wxString digest = Sha1Hex(password);
    std::vector<std::pair<std::string, wxString>> secrets = {
        {"password", password},
        {"wrong password", wxT("Wrong-Secret-6")},
        {"password digest", digest},
        {"digest first half", digest.Mid(0, 20)},
        {"digest second half", digest.Mid(20, 20)},
    };
    for (const char* seed : {"pc-trace-reg", "pc-trace-reg-2"}) {
        pc.SetSeed(seed);
        const WinIdRecord kv = pc.Identify(page.version);
        secrets.push_back({std::string("pcid1 ") + seed, kv.pcid1});
        secrets.push_back({std::string("pcid2 ") + seed, kv.pcid2});
    }
    // The session id is part of the endpoint address and no secret; every later
    // link mixes in halves of the password digest.
    for (const LogonPage* p : {&page, &reg}) {
        const KeyChain chain = BuildKeyChain(GetJsessionId(p->urlSve), digest);
        for (size_t i = 1; i < 9; ++i) secrets.push_back({"key " + std::to_string(i), chain.key[i]});
    }

    std::set<std::string> functions;
    for (const Platform::TraceRecord& r : records) {
        functions.insert(r.function);
        for (const auto& s : secrets) {
            EXPECT_EQ(r.message.Find(s.second), wxNOT_FOUND)
                << s.first << " in " << r.function << ": " << Utf8(r.message);
        }
    }
    // The whole exchange was traced, so the search above saw it.
    for (const char* f : {"ExecInitialSetting1", "ExecInitialSetting2", "ExecRegist", "ExecLogon", "GetWinId"}) {
        bool seen = false;
        for (const std::string& name : functions) seen = seen || name.find(f) != std::string::npos;
        EXPECT_TRUE(seen) << f;
    }
}
