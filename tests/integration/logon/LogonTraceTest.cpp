// A whole logon, steps A to D, with every trace record captured: none of them
// may carry the password, its digest, the PC's digests or any key material.
#include "exchanges/Logon.h"

#include "LogonFixture.h"
#include "base/ServiceConfig.h"
#include "platform/Platform.h"
#include "security/Ciphers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Listens where the client sends its records (as tolvane-trace does) and
// collects them on a thread of its own.
class TraceCollector {
public:
    TraceCollector() : env_("XDG_RUNTIME_DIR", dir_.path().c_str())
    {
        std::string path = Platform::TraceSocketPath();
        mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
        fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        path.copy(a.sun_path, sizeof(a.sun_path) - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        timeval tv{0, 100000};  // how soon the reader notices Finish
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        reader_ = std::thread([this] { Read(); });
    }
    ~TraceCollector()
    {
        Finish();
        close(fd_);
    }
    // Stops reading once everything sent so far has been taken in.
    std::vector<Platform::TraceRecord> Finish()
    {
        if (reader_.joinable()) {
            stop_ = true;
            reader_.join();
        }
        return records_;
    }

private:
    void Read()
    {
        std::string buf(70000, '\0');
        for (;;) {
            ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
            if (n < 0) {
                if (stop_) return;  // nothing left after the logon ended
                continue;
            }
            Platform::TraceRecord r;
            if (Platform::DecodeTraceRecord(buf.substr(0, static_cast<size_t>(n)), r)) records_.push_back(r);
        }
    }

    TempDir dir_;
    ScopedEnv env_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::vector<Platform::TraceRecord> records_;
};

}  // namespace

TEST(LogonTrace, NoSecretReachesTheTrace)
{
    ScopedAppData appData;
    FakePc pc("pc-trace");
    SeamRecorder seams;
    const wxString password = wxT("Secret-Pass-77");
    const WinIdRecord v1 = pc.Identify(wxT("1"));
    const WinIdRecord v2 = pc.Identify(wxT("2"));
    RsaKey rsa;
    ScriptedService svc;

    // The same logon a few times over, each captured on a fresh listener.
    std::vector<Platform::TraceRecord> records;
    for (int run = 0; run < 3; ++run) {
        FullLogonScript script(svc, v1, rsa);
        TraceCollector trace;
        bool sent = false;
        wxString err;
        ASSERT_TRUE(ExecLogon(wxString::FromUTF8(svc.Base() + "/t/svh?toid=login"), wxT("/t/sve;jsessionid=SESS-1"),
                              wxT("/t/svh"), wxT("taro"), password, wxT("RK"), wxT("2"), sent, err));
        const std::vector<Platform::TraceRecord> captured = trace.Finish();
        records.insert(records.end(), captured.begin(), captured.end());
    }
    ASSERT_EQ(svc.Steps("D").size(), 3u);  // the whole exchange ran each time

    // The values that must stay out of the trace. The step-D key chain starts
    // from the session id, which is part of the endpoint address and no secret;
    // every later link mixes in halves of the password digest.
    const wxString digest = Sha1Hex(password);
    std::vector<std::pair<const char*, wxString>> secrets = {
        {"password", password},
        {"password digest", digest},
        {"digest first half", digest.Mid(0, 20)},
        {"digest second half", digest.Mid(20, 20)},
        {"pcid1 v1", v1.pcid1},
        {"pcid2 v1", v1.pcid2},
        {"pcid1 v2", v2.pcid1},
        {"pcid2 v2", v2.pcid2},
        {"logon key", GetLogonCipherKey()},
        {"logon iv", GetLogonCipherIv()},
        {"step-B key", kStepKey},
        {"step-B iv", kStepIv},
    };
    wxString key[9];
    key[0] = wxT("SESS-1");
    for (size_t i = 0; i < 4; ++i) {
        key[2 * i + 1] = Sha1Hex(key[2 * i] + digest.Mid(0, 20)).Mid(i, 16);
        key[2 * i + 2] = Sha1Hex(key[2 * i + 1] + digest.Mid(20, 20)).Mid(i + 1, 16);
    }
    for (size_t i = 1; i < 9; ++i) secrets.push_back({"key chain", key[i]});

    bool sawLogon = false;
    for (const Platform::TraceRecord& r : records) {
        if (r.function.find("ExecLogon") != std::string::npos) sawLogon = true;
        for (const auto& s : secrets) {
            EXPECT_EQ(r.message.Find(s.second), wxNOT_FOUND)
                << s.first << " in " << r.function << ": " << Utf8(r.message);
        }
    }
    EXPECT_TRUE(sawLogon);  // the logon's own records were captured
}
