// Password change and reissue with every trace record taken by the real
// tolvane-trace viewer: no record may carry a password, its digest, the PC's
// digests or the per-change key pair.
#include "exchanges/PasswordChange.h"
#include "exchanges/PasswordReissue.h"

#include "LogonFixture.h"
#include "base/ServiceConfig.h"
#include "security/Ciphers.h"
#include "support/ClientDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

// Plays a password change, a reissue request and a reissue to their end against a scripted local
// server, then one refused change, and searches the text the viewer printed for each secret. The
// fake PC is identified under both key versions first, because the server's reply is built from
// one of them and the search needs both. The viewer has to be running before the first exchange,
// and its output is read only after the last one.
TEST(PasswordTrace, NoSecretReachesTheTrace)
{
    ScopedAppData appData;
    SeamRecorder seams;
    FakePc pc("pc-password-trace");
    const WinIdRecord v1 = pc.Identify(wxT("1"));
    const WinIdRecord v2 = pc.Identify(wxT("2"));
    HttpTestServer server;
    int identified = 0;
    // The first identifying step is answered with key version 1 in place of the 2 the client was
    // given, the second with the full reply for v1. The counter is shared by the exchanges, so an
    // odd number of such steps in one would swap the answers for the next.
    server.routes().Post(R"(/t/sve.*)", [&](const httplib::Request& req, httplib::Response& res) {
        const Form f = ParseForm(req.body);
        const std::string step = f.count("step") ? f.at("step") : f.at("st");
        std::string reply = R"({"r":"S","m":"ok"})";
        if (step == "A" || step == "D") reply = ++identified % 2 ? R"({"r":"P","v":"1"})" : StepAReply(v1, "ID-1");
        res.set_content(reply, "application/json");
    });
    server.Start();
    const wxString sve = wxString::FromUTF8(server.Url("/t/sve;jsessionid=S1"));
    const wxString oldPw = wxT("Old-Secret-11");
    const wxString newPw = wxT("New-Secret-22");

    TempDir runtime;
    chmod(runtime.path().c_str(), 0700);
    // Set before the viewer starts so that it inherits this directory. The locals are destroyed in
    // reverse, so the viewer ends before the variable and the directory go.
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path().c_str());
    TraceViewerProcess viewer;
    wxString err;
    ASSERT_TRUE(ExecPassChange(sve, wxT("RK"), GetEncStr(wxT("8,32,1,1,0"), GetPasswordChangeCipherKey(),
                                                         GetPasswordChangeCipherIv(), false),
                               wxString(), wxT("2"), wxT("taro"), oldPw, newPw, newPw, err))
        << Utf8(err);
    ASSERT_TRUE(ExecRepassB(sve, wxT("/t/sve"), wxT("taro"), wxT("2"), err)) << Utf8(err);
    bool sent = false;
    ASSERT_TRUE(ExecRepassDE(sve, wxT("taro"), newPw, newPw,
                             GetEncStr(wxT("8,32,1,1,0"), GetReissueCipherKey(), GetReissueCipherIv(), false),
                             wxT("LINK"), wxT("2"), sent, err))
        << Utf8(err);
    // A refused policy and a mismatch, whose messages are about the password.
    EXPECT_FALSE(ExecPassChange(sve, wxT("RK"), wxT("x"), wxString(), wxT("2"), wxT("taro"), oldPw, wxT("Mismatch-1"),
                                newPw, err));
    // This record comes from the reissue, not from the refused change after it, hence the extra
    // pause below.
    ASSERT_TRUE(viewer.WaitFor("ExecRepassDE: completion"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last exchange's records too
    const wxString trace = wxString::FromUTF8(viewer.Output());
    // Without these two checks an empty trace would pass the whole search below.
    ASSERT_NE(trace.Find(wxT("ExecPassChange")), wxNOT_FOUND) << "no records were captured";
    ASSERT_NE(trace.Find(wxT("ExecRepassDE")), wxNOT_FOUND);

    const std::pair<const char*, wxString> secrets[] = {
        {"old password", oldPw},
        {"new password", newPw},
        {"old digest", Sha1Hex(oldPw)},
        {"new digest", Sha1Hex(newPw)},
        {"pcid1 v1", v1.pcid1},
        {"pcid2 v1", v1.pcid2},
        {"pcid1 v2", v2.pcid1},
        {"pcid2 v2", v2.pcid2},
        {"per-change key", kStepKey},
        {"per-change iv", kStepIv},
        {"change key", GetPasswordChangeCipherKey()},
        {"reissue key", GetReissueCipherKey()},
    };
    // A failure prints the label and the position found, not the secret itself.
    for (const auto& s : secrets) EXPECT_EQ(trace.Find(s.second), wxNOT_FOUND) << s.first;
}
