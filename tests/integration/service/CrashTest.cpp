// The service killed (SIGKILL) again and again while registrations, password changes and
// password reissues run against it: after each restart an initial-setting number has registered
// at most one PC, a number that registered one is spent, and each password is the old or the
// new one, never neither.
#include "PasswordSteps.h"
#include "ServiceFixture.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>

using namespace ServiceTests;

namespace {

constexpr int kCycles = 30;
constexpr int kNumbersPerCycle = 4;

/// A password that may be in the middle of changing: `pending` is set while the step that
/// changes it is on its way.
struct PasswordState {
    std::string current;
    std::string pending;
};

/// A registration sent with an initial-setting number.
struct SentRegistration {
    std::string number;
    Pc pc;
};

class Crash : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        admin({"add-user", "carol", carol.current});
        admin({"add-user", "dave", dave.current});
        registerPc("carol", 2, carolPc);
        registerPc("dave", 2, davePc);
    }

    picojson::object sendNumber(Talker& t, const LogonPage& page, const std::string& n) {
        return ParseObject(t.post(page.sve, Form({{"n", n}, {"toid", "m.MConf"}})));
    }

    // Registers a PC for alice with each number in turn until the service stops answering.
    void registrations(std::vector<std::string> numbers, int cycle) {
        Talker t(svc->baseUrl());
        for (size_t i = 0; i < numbers.size(); ++i) {
            const LogonPage page = t.logonPage();
            const auto conf = sendNumber(t, page, numbers[i]);
            if (Str(conf, "u").empty()) return;
            const Pc pc = MakePc("crash-" + std::to_string(cycle) + "-" + std::to_string(i), 2);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                sent_.push_back({numbers[i], pc});
            }
            const auto reply = t.registration(page.sve, "alice", "alice-pw", pc,
                                              UrlDecode(Str(conf, "pubkey")), Str(conf, "u"), "2");
            if (Str(reply, "r").empty()) return;
            EXPECT_TRUE(Accepted(reply));
        }
    }

    // Changes carol's password over and over until the service stops answering.
    void changes(int cycle) {
        Talker t(svc->baseUrl());
        PasswordSteps steps(t);
        for (int i = 0;; ++i) {
            const auto screen = steps.changeScreen();
            const auto a = steps.changeA(screen, "carol", carolPc);
            if (Str(a, "r") != "S") return;
            carol.pending = "Carol-pw-" + std::to_string(cycle) + "-" + std::to_string(i);
            const auto b = steps.changeB(screen, a, carolPc, carol.current, carol.pending);
            if (Str(b, "r").empty()) return;
            ASSERT_TRUE(Accepted(b));
            carol = {carol.pending, ""};
        }
    }

    // Reissues dave's password over and over until the service stops answering.
    void reissues(int cycle) {
        Talker t(svc->baseUrl());
        PasswordSteps steps(t);
        for (int i = 0;; ++i) {
            if (Str(steps.reissueRequest(steps.reissueScreen(), "dave", davePc), "r") != "S") return;
            std::string outbox = t.get("/tolvane/outbox");
            for (size_t at; (at = outbox.find("&amp;")) != std::string::npos;) outbox.replace(at, 5, "&");
            const auto page = ParseObject(t.get(LastReissueLink(outbox)));
            const auto d = steps.reissueD(page, "dave", davePc);
            if (Str(d, "r") != "S") return;
            dave.pending = "Dave-pw-" + std::to_string(cycle) + "-" + std::to_string(i);
            const auto e = steps.reissueE(page, d, davePc, dave.pending, Str(page, "p"));
            if (Str(e, "r").empty()) return;
            ASSERT_TRUE(Accepted(e));
            dave = {dave.pending, ""};
        }
    }

    // Exactly one of the password's possible values logs on; it becomes the current one.
    void settle(PasswordSteps& steps, const char* user, const Pc& pc, PasswordState& state) {
        const bool oldWorks = steps.canLogOn(user, pc, state.current);
        const bool newWorks = !state.pending.empty() && steps.canLogOn(user, pc, state.pending);
        EXPECT_NE(oldWorks, newWorks) << user << ": old " << oldWorks << ", new " << newWorks;
        if (newWorks) state = {state.pending, ""};
        state.pending.clear();
    }

    const Pc carolPc = MakePc("carol-pc", 2);
    const Pc davePc = MakePc("dave-pc", 2);
    PasswordState carol{"Carol-pw-start1", ""};
    PasswordState dave{"Dave-pw-start1", ""};
    std::mutex mutex_;
    std::vector<SentRegistration> sent_;
};

TEST_F(Crash, KilledServiceLeavesEachNumberAndPasswordWhole) {
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(20, 900);
    int registrationsCut = 0, changesCut = 0, reissuesCut = 0;
    for (int cycle = 0; cycle < kCycles && !HasFatalFailure(); ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle) + ", seed " + std::to_string(seed));
        std::vector<std::string> numbers;
        for (int i = 0; i < kNumbersPerCycle; ++i) {
            numbers.push_back(admin({"issue-number", "alice"}).substr(0, 9));
        }
        sent_.clear();
        std::thread registering([&] { registrations(numbers, cycle); });
        std::thread changing([&] { changes(cycle); });
        std::thread reissuing([&] { reissues(cycle); });
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        svc->crash();
        registering.join();
        changing.join();
        reissuing.join();
        registrationsCut += sent_.size() < numbers.size() ? 1 : 0;
        changesCut += carol.pending.empty() ? 0 : 1;
        reissuesCut += dave.pending.empty() ? 0 : 1;

        svc->restart();
        talk = std::make_unique<Talker>(svc->baseUrl());
        PasswordSteps steps(*talk);
        settle(steps, "carol", carolPc, carol);
        settle(steps, "dave", davePc, dave);

        const std::string before = admin({"terminals", "alice"});
        for (const SentRegistration& s : sent_) {
            SCOPED_TRACE("number " + s.number);
            const bool registered = before.find("2 " + s.pc.pcid1) != std::string::npos;
            const LogonPage page = talk->logonPage();
            const auto conf = sendNumber(*talk, page, s.number);
            const bool spent = Str(conf, "messageid") == "NumberInvalid";
            EXPECT_TRUE(!registered || spent) << "the PC is registered, the number still usable";
            if (spent) continue;
            // Whatever the kill left, the number still registers one PC, and only one.
            const Pc second = MakePc("second-" + s.number, 2);
            EXPECT_TRUE(Accepted(talk->registration(page.sve, "alice", "alice-pw", second,
                                                    UrlDecode(Str(conf, "pubkey")), Str(conf, "u"),
                                                    "2")));
            const std::string after = admin({"terminals", "alice"});
            EXPECT_FALSE(after.find("2 " + s.pc.pcid1) != std::string::npos &&
                         after.find("2 " + second.pcid1) != std::string::npos);
        }
    }
    std::cout << "[ crash    ] " << kCycles << " kills (seed " << seed << "); in flight at the kill: "
              << registrationsCut << " registration runs, " << changesCut << " changes, "
              << reissuesCut << " reissues\n";
}

}  // namespace
