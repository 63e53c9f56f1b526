// One whole gateway transition (the page, the hand-over post, the logon page
// read) against the local tolvane-service, beside the curl tool making the
// same two requests and beside two bare libcurl transfers in this process.
#include "exchanges/Transition.h"
#include "support/ServiceProcess.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <wx/log.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; handing it to posix_spawnp gives curl this
// process's environment.
extern char** environ;

namespace {

// Set in main before the benchmarks run; the address helpers below dereference it, so they must
// not be called earlier or after the reset.
std::unique_ptr<Tolvane::Testing::ServiceProcess> g_service;

std::string SiteUrl() { return g_service->baseUrl() + "/site/gateway"; }
std::string HandOverUrl() { return g_service->baseUrl() + "/tolvane/gateway"; }
std::string HandOverBody() { return "toid=gateway&ref=" + SiteUrl(); }

void BM_GatewayTransition(benchmark::State& state)
{
    Tolvane::Testing::SeamRecorder seams;
    // Arg 0: as shipped, every trace record sent; arg 1: trace off, to show its share.
    const bool logging = wxLog::IsEnabled();
    if (state.range(0) == 1) wxLog::EnableLogging(false);
    const wxString url = wxString::FromUTF8(SiteUrl());
    // The outputs are built anew in each iteration, so nothing from an earlier transition can pass
    // for a result of this one.
    for (auto _ : state) {
        picojson::value json;
        wxString messageId, message, redirectedUrl;
        int pageKind = 0;
        const int result = Tolvane::TransitionByTargetSite(nullptr, url, json, messageId, message, pageKind,
                                                           redirectedUrl);
        if (result != Tolvane::TransitionOpenDialog || pageKind != Tolvane::PageKindLogin) {
            state.SkipWithError("the transition did not reach the logon page");
            // Leaves by break, not return, so that the logging switch below is still put back.
            break;
        }
    }
    // The switch outlives this function, so without this the trace-off run would silence logging
    // for whatever follows.
    wxLog::EnableLogging(logging);
}

void BM_CurlToolSameRequests(benchmark::State& state)
{
    const std::string site = SiteUrl(), handOver = HandOverUrl(), body = HandOverBody();
    // One curl process makes both requests. Options given before --next don't carry over to the
    // second request, hence the repetition; -d turns that one into a POST. With -f an HTTP error
    // gives a nonzero exit code, which the status check below relies on.
    std::vector<std::string> args = {"curl", "-s", "-f", "-L", "-o", "/dev/null", "-A", "TolvaneStandaloneClient 1.4.2",
                                     "-H", "Accept-Language: ja", site, "--next", "-s", "-f", "-L", "-o", "/dev/null",
                                     "-A", "TolvaneStandaloneClient 1.4.2", "-H", "Accept-Language: ja",
                                     "-d", body, handOver};
    // The pointers lead into the strings of args, which must therefore stay unchanged while argv
    // is in use; the closing null marks the end of the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("curl could not be started");
            return;
        }
        int status = 0;
        // Waiting inside the loop puts curl's whole run into the iteration's real time and leaves
        // no zombie behind.
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
}

// Reports every byte as taken, because libcurl treats a smaller count as a write error and ends
// the transfer.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// Sends a GET when body is null, else a POST. Each call has its own handle, so no connection is
// reused between the two requests. libcurl does not copy CURLOPT_POSTFIELDS, so body must live
// until the transfer ends.
bool Transfer(const std::string& url, const std::string* body)
{
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    if (body) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    const CURLcode res = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return res == CURLE_OK;
}

void BM_LibcurlSameRequests(benchmark::State& state)
{
    const std::string site = SiteUrl(), handOver = HandOverUrl(), body = HandOverBody();
    for (auto _ : state) {
        if (!Transfer(site, nullptr) || !Transfer(handOver, &body)) {
            state.SkipWithError("transfer failed");
            return;
        }
    }
}

BENCHMARK(BM_GatewayTransition)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Compare by real time: the CPU column leaves out the work of the curl child process.
BENCHMARK(BM_CurlToolSameRequests)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibcurlSameRequests)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    try {
        // Started once for all benchmarks, so its start-up falls outside the timings; a failure
        // throws and ends the program with code 1.
        g_service = std::make_unique<Tolvane::Testing::ServiceProcess>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvane-service could not be started: %s\n", e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    g_service.reset();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
