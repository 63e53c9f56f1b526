// One identifier reading of each generation: through the wmic stand-in (five
// or eleven-plus child processes), through the property scripts, and a whole
// GetWinId (two agreeing readings) with the pauses set to nothing.
//
// Run from the build tree: build/bench/bench_identity (the stand-in is found
// in ../bin, or in TOLVANE_BIN_DIR).
#include "platform/Platform.h"
#include "platform/Process.h"
#include "platform/Seams.h"
#include "terminal/TerminalId.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Tolvane;

namespace {

using Reader = wxString (*)();
wxString WmicFirst() { return GetPcIdFromWmic(true); }
wxString ScriptFirst() { return GetPcIdFromVbs(true); }
// Readers of generations 1, 2 and 3.
const Reader kThroughWmic[] = {WmicFirst, GetPcIdFromWmicV2, GetPcIdFromWmicV3};
const Reader kThroughScript[] = {ScriptFirst, GetPcIdFromVbsV2, GetPcIdFromVbsV3};

void Reading(benchmark::State& state, const Reader* readers)
{
    const Reader read = readers[state.range(0) - 1];
    GetWinVersion();  // read once per process, as in the client
    for (auto _ : state) {
        wxString id = read();
        if (id.empty()) state.SkipWithError("empty reading");
        benchmark::DoNotOptimize(id);
    }
}

// What one query costs, beside the bare start of a program that does nothing:
// a reading is a dozen of these.
void OneQuery(benchmark::State& state, std::vector<std::string> argv)
{
    for (auto _ : state) {
        Platform::ProgramResult r = Platform::RunProgram(argv, Platform::OutputCapture::StdoutAndStderr);
        if (!r.started) state.SkipWithError("not started");
        benchmark::DoNotOptimize(r);
    }
}

void WholeGetWinId(benchmark::State& state)
{
    const wxString version = wxString::Format(wxT("%ld"), static_cast<long>(state.range(0)));
    GetWinVersion();
    for (auto _ : state) {
        WinIdRecord record;
        if (!GetWinId(version, record)) state.SkipWithError("no identifier");
        benchmark::DoNotOptimize(record);
    }
}

}  // namespace

BENCHMARK_CAPTURE(Reading, Wmic, kThroughWmic)->DenseRange(1, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Reading, Script, kThroughScript)->DenseRange(1, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(OneQuery, TrueProgram, std::vector<std::string>{"true"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(OneQuery, WmicVersion,
                  std::vector<std::string>{"wmic", "path", "Win32_OperatingSystem", "get", "Version"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WholeGetWinId)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    wxInitializer init;
    if (!init.IsOk()) return 2;
    // The stand-in beside the client's other programs: the client's helper
    // folder, and first on PATH for the bare program start.
    const char* binDir = std::getenv("TOLVANE_BIN_DIR");
    const std::string bin =
        binDir ? binDir : std::string(Platform::ExecutableFolder().utf8_str()) + "/../bin";
    const char* path = std::getenv("PATH");
    setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    Platform::SetHelperFolder(bin);
    // The pauses between readings are mandated waits, not work: left out.
    Seams::GetHooks().pause = [](long) {};

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
