// A running service with two accounts, and checks on its replies.
#pragma once

#include "ClientSide.h"
#include "support/ServiceProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace ServiceTests {

/// A file's bytes (empty when it cannot be read).
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // If the file did not open, this inserts nothing and only sets the stream's fail state, so the
    // result is an empty string and not an exception.
    s << in.rdbuf();
    return s.str();
}

/// A temporary folder, removed with its content.
struct ScratchDir {
    ScratchDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "svc-test-XXXXXX").string();
        // mkdtemp overwrites the six X in place, so templ holds the real name afterwards. On
        // failure path stays empty, which the destructor takes as nothing to remove.
        path = mkdtemp(templ.data()) ? templ : std::string();
    }
    ~ScratchDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// Refused() compares these texts for equality, including the <br /> in some of them, so a change
// of wording in the service has to be repeated here.
inline const char* const kBadUserOrPassword = "ユーザIDまたはパスワードが正しくありません。";
inline const char* const kTerminalUnknown =
    "この端末は登録されていません。<br />初期設定（端末登録）を行ってください。";
inline const char* const kRequestInvalid =
    "リクエストが無効です。<br />もう一度ログイン画面から操作してください。";
inline const char* const kCannotProceed = "処理を続行できません。";

class ServiceFixture : public ::testing::Test {
protected:
    // The service must be up before its base URL can be passed to Talker. Only alice has a mail
    // address; the outbox test relies on it.
    void SetUp() override {
        svc = std::make_unique<Tolvane::Testing::ServiceProcess>();
        talk = std::make_unique<Talker>(svc->baseUrl());
        admin({"add-user", "alice", "alice-pw", "alice@example.test"});
        admin({"add-user", "bob", "bob-pw"});
    }
    /// Runs a subcommand that must succeed; returns its output.
    std::string admin(const std::vector<std::string>& args) {
        // Starts at -1 so that a run that never sets the status counts as failed. The check is not
        // fatal: callers still get the output.
        int status = -1;
        const std::string out = svc->admin(args, &status);
        EXPECT_EQ(status, 0) << args[0];
        return out;
    }
    void registerPc(const std::string& user, int kv, const Pc& pc) {
        admin({"register-terminal", user, std::to_string(kv), pc.pcid1, pc.pcid2});
    }

    // Declared before talk, so it is destroyed after it: the client goes away while the service
    // still exists.
    std::unique_ptr<Tolvane::Testing::ServiceProcess> svc;
    std::unique_ptr<Talker> talk;
};

/// A refusal with the given message (percent-encoded UTF-8 in "m").
inline ::testing::AssertionResult Refused(const picojson::object& reply, const std::string& message) {
    // An empty "r" is no refusal either; otherwise a reply without a result code could pass as
    // one.
    if (Str(reply, "r") == "S" || Str(reply, "r").empty()) {
        return ::testing::AssertionFailure() << "not refused: r=\"" << Str(reply, "r") << "\"";
    }
    const std::string m = UrlDecode(Str(reply, "m"));
    if (m != message) return ::testing::AssertionFailure() << "message: " << m;
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Accepted(const picojson::object& reply) {
    if (Str(reply, "r") == "S") return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "r=\"" << Str(reply, "r") << "\" m=\""
                                         << UrlDecode(Str(reply, "m")) << "\"";
}

}  // namespace ServiceTests
