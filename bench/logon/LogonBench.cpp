// One whole logon against the local tolvane-service: the time from the login
// button's call of ExecLogon to the start of the browser, and in the same
// iteration its floor on this machine, measured piece by piece:
//   - the mandated pauses (as the pause seam sees them, really waited),
//   - two identifier readings of the page's generation through the wmic stand-in,
//   - the two posts of steps A and B (two step-A posts of a fresh page).
// Counters: logon_ms, floor_ms and its parts, and ratio = logon / floor.
//
// Run from the build tree: build/bench/bench_logon (the programs are found in
// ../bin, or in TOLVANE_BIN_DIR).
#include "base/ServiceConfig.h"
#include "exchanges/Logon.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "platform/Seams.h"
#include "security/Ciphers.h"
#include "../../tests/integration/logon/LogonFixture.h"
#include "support/ServiceProcess.h"
#include "terminal/TerminalId.h"
#include "transport/ServiceRequest.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace Tolvane;
using Clock = std::chrono::steady_clock;

namespace {

std::unique_ptr<Testing::ServiceProcess> g_service;

bool FetchPage(Testing::LogonPage& page)
{
    page = Testing::FetchLogonPage(g_service->baseUrl());
    return !page.reqkey.empty();
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

wxString ReadIdentifier(const wxString& version)
{
    long v = 2;
    version.ToLong(&v);
    if (v == 1) return GetPcIdFromWmic(true);
    if (v == 2) return GetPcIdFromWmicV2();
    return GetPcIdFromWmicV3();
}

void BM_WholeLogon(benchmark::State& state)
{
    Seams::Hooks& hooks = Seams::GetHooks();
    Clock::time_point browserStarted;
    int browserStarts = 0;
    hooks.startBrowser = [&](const wxString&, const wxString&) {
        browserStarted = Clock::now();
        ++browserStarts;
        return true;
    };
    long pausedMs = 0;
    hooks.pause = [&](long ms) {
        pausedMs += ms;
        Platform::RealPause(ms);
    };
    wxString boxes;
    hooks.messageBox = [&](const wxString& text, const wxString&, long, wxWindow*) {
        boxes += text;
        return 0x0004;
    };

    double logonMs = 0, pauseMs = 0, readingMs = 0, requestMs = 0;
    for (auto _ : state) {
        Testing::LogonPage page;
        if (!FetchPage(page)) {
            state.SkipWithError("no logon page");
            break;
        }
        pausedMs = 0;
        browserStarts = 0;
        bool sent = false;
        wxString err;
        const Clock::time_point start = Clock::now();
        const bool ok = ExecLogon(page.url, page.urlSve, page.urlSvh, wxT("demo"), wxT("demo-pass1"), page.reqkey,
                                  page.version, sent, err);
        if (!ok || browserStarts != 1) {
            state.SkipWithError(("logon failed: " + std::string(err.utf8_str()) + std::string(boxes.utf8_str())).c_str());
            break;
        }
        const double thisLogon = Ms(browserStarted - start);
        state.SetIterationTime(thisLogon / 1000.0);
        logonMs += thisLogon;
        pauseMs += static_cast<double>(pausedMs);

        // The floor's parts for the same page version.
        Clock::time_point t = Clock::now();
        ReadIdentifier(PrepareKeyVersion(page.version));
        ReadIdentifier(PrepareKeyVersion(page.version));
        readingMs += Ms(Clock::now() - t);

        Testing::LogonPage fresh;
        FetchPage(fresh);
        WinIdRecord kv;
        hooks.pause = [](long) {};
        GetWinId(PrepareKeyVersion(fresh.version), kv);
        hooks.pause = [&](long ms) {
            pausedMs += ms;
            Platform::RealPause(ms);
        };
        const wxString body = wxString::Format(
            wxT("p1=%s&p2=%s&p3=%s&p4=W&p5=I&p6=%s&step=A&toid=w.WSign"),
            UrlEncode(GetEncStr(wxT("demo"), GetLogonCipherKey(), GetLogonCipherIv(), false)),
            UrlEncode(GetEncStr(kv.pcid1, GetLogonCipherKey(), GetLogonCipherIv(), false)), UrlEncode(fresh.reqkey),
            UrlEncode(PrepareKeyVersion(fresh.version)));
        const wxString sve = wxString::FromUTF8(g_service->baseUrl()) + fresh.urlSve;
        t = Clock::now();
        ReqSve(sve, body, false);
        ReqSve(sve, body, false);
        requestMs += Ms(Clock::now() - t);
    }
    Seams::ResetHooks();
    const double n = static_cast<double>(state.iterations());
    if (n == 0) return;
    const double floorMs = (pauseMs + readingMs + requestMs) / n;
    state.counters["logon_ms"] = logonMs / n;
    state.counters["floor_ms"] = floorMs;
    state.counters["pauses_ms"] = pauseMs / n;
    state.counters["readings_ms"] = readingMs / n;
    state.counters["requests_ms"] = requestMs / n;
    state.counters["ratio"] = (logonMs / n) / floorMs;
}

}  // namespace

BENCHMARK(BM_WholeLogon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    wxInitializer init;
    if (!init.IsOk()) return 2;
    const char* binDir = std::getenv("TOLVANE_BIN_DIR");
    const std::string bin = binDir ? binDir : std::string(Platform::ExecutableFolder().utf8_str()) + "/../bin";
    setenv("TOLVANE_BIN_DIR", bin.c_str(), 1);
    const char* path = std::getenv("PATH");
    setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    Platform::SetHelperFolder(bin);
    Testing::ScopedAppData appData;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        Testing::ServiceProcess::Options options;
        options.demo = true;
        g_service = std::make_unique<Testing::ServiceProcess>(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvane-service could not be started: %s\n", e.what());
        return 1;
    }
    // This PC, registered under the key version the pages announce.
    Testing::LogonPage page;
    if (!FetchPage(page)) return 1;
    Seams::GetHooks().pause = [](long) {};
    WinIdRecord kv;
    if (!GetWinId(PrepareKeyVersion(page.version), kv)) return 1;
    g_service->admin({"register-terminal", "demo", std::string(PrepareKeyVersion(page.version).utf8_str()),
                      std::string(kv.pcid1.utf8_str()), std::string(kv.pcid2.utf8_str())});

    benchmark::RunSpecifiedBenchmarks();
    g_service.reset();
    benchmark::Shutdown();
    return 0;
}
