// The client's command line: what each argument list asks for, and the real
// program answering --help and --version on standard output with no display.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Tolvane;
using Action = CommandLineRequest::Action;

namespace {

struct Case {
    const char* name;
    std::vector<std::string> args;
    Action action;
    const char* address;  // for Run (and what an answer met first)
    const char* textStart;  // start of the text for Answer and Refuse
};

class ReadsCommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(ReadsCommandLine, AsAUserMeansIt)
{
    const Case& c = GetParam();
    const CommandLineRequest r = ReadCommandLine(c.args);
    EXPECT_EQ(r.action, c.action);
    EXPECT_EQ(r.address, c.address);
    EXPECT_EQ(r.text.compare(0, std::string(c.textStart).size(), c.textStart), 0) << r.text;
}

const char* const kUsage = "使い方: TolvaneStandaloneClient [アドレス]\n";

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ReadsCommandLine,
    ::testing::Values(
        Case{"Nothing", {}, Action::Run, "", ""},
        Case{"Address", {"https://sso.example.jp/site?a=1&b=2"}, Action::Run,
             "https://sso.example.jp/site?a=1&b=2", ""},
        Case{"JapaneseAddress", {"http://例え.jp/ページ"}, Action::Run, "http://例え.jp/ページ", ""},
        Case{"Help", {"--help"}, Action::Answer, "", kUsage},
        Case{"ShortHelp", {"-h"}, Action::Answer, "", kUsage},
        Case{"HelpAfterAnAddress", {"http://a/", "--help"}, Action::Answer, "http://a/", kUsage},
        Case{"Version", {"--version"}, Action::Answer, "", "TolvaneStandaloneClient 1.4.2\n"},
        Case{"ShortVersion", {"-v"}, Action::Answer, "", "TolvaneStandaloneClient 1.4.2\n"},
        Case{"UnknownOption", {"--verbose"}, Action::Refuse, "",
             "TolvaneStandaloneClient: 不明なオプションです: --verbose\n"},
        Case{"TwoAddresses", {"http://a/", "http://b/"}, Action::Refuse, "",
             "TolvaneStandaloneClient: アドレスは一つだけ指定してください: http://b/\n"},
        Case{"EmptyAddress", {""}, Action::Refuse, "", "TolvaneStandaloneClient: アドレスが空です\n"},
        Case{"DashAddressAfterEndOfOptions", {"--", "-odd"}, Action::Run, "-odd", ""},
        Case{"LoneDashIsAnAddress", {"-"}, Action::Run, "-", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

struct ClientRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string Drain(int fd)
{
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

// The real client with no display at all: an answer must not need one.
ClientRun RunClient(const std::vector<std::string>& args)
{
    const char* bin = std::getenv("TOLVANE_BIN_DIR");
    const std::string path = std::string(bin ? bin : "build/bin") + "/TolvaneStandaloneClient";
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env{"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    ClientRun r;
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    EXPECT_EQ(rc, 0) << path;
    // Small answers: one pipe read after the other cannot stall the child.
    r.out = Drain(out[0]);
    r.err = Drain(err[0]);
    int status = 0;
    if (rc == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    return r;
}

}  // namespace

TEST(CommandLine, TheClientAnswersWithoutADisplay)
{
    const ClientRun version = RunClient({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "TolvaneStandaloneClient 1.4.2\n");
    EXPECT_EQ(version.err, "");

    const ClientRun help = RunClient({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.compare(0, std::string(kUsage).size(), kUsage), 0) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_EQ(help.err, "");

    const ClientRun wrong = RunClient({"--no-such-option"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_NE(wrong.err.find("--no-such-option"), std::string::npos) << wrong.err;
}
