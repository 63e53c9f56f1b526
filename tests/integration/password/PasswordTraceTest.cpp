// Password change and reissue with every trace record taken by the real
// tolvane-trace viewer: no record may carry a password, its digest, the PC's
// digests or the per-change key pair.
#include "exchanges/PasswordChange.h"
#include "exchanges/PasswordReissue.h"

#include "LogonFixture.h"
#include "base/ServiceConfig.h"
#include "platform/Platform.h"
#include "security/Ciphers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// tolvane-trace on a private runtime folder, its output in a file.
class TraceViewer {
public:
    TraceViewer() : env_("XDG_RUNTIME_DIR", dir_.path().c_str())
    {
        const char* bin = std::getenv("TOLVANE_BIN_DIR");
        const std::string program = std::string(bin ? bin : "build/bin") + "/tolvane-trace";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ), 0) << program;
        posix_spawn_file_actions_destroy(&actions);
        struct stat st;
        for (int i = 0; i < 100 && stat(Platform::TraceSocketPath().c_str(), &st) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~TraceViewer() { Stop(); }
    // Everything printed once the records sent so far had time to arrive.
    std::string Stop()
    {
        if (pid_ > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        return ReadFile(out_);
    }

private:
    TempDir dir_;
    ScopedEnv env_;
    std::string out_ = dir_.file("trace.txt");
    pid_t pid_ = -1;
};

}  // namespace

TEST(PasswordTrace, NoSecretReachesTheTrace)
{
    ScopedAppData appData;
    SeamRecorder seams;
    FakePc pc("pc-password-trace");
    const WinIdRecord v1 = pc.Identify(wxT("1"));
    const WinIdRecord v2 = pc.Identify(wxT("2"));
    HttpTestServer server;
    int identified = 0;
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

    TraceViewer viewer;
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
    const wxString trace = wxString::FromUTF8(viewer.Stop());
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
    for (const auto& s : secrets) EXPECT_EQ(trace.Find(s.second), wxNOT_FOUND) << s.first;
}
