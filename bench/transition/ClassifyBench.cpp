// Classification of fetched pages: the common case (a page of no service site,
// where every test runs over the whole page) and a manager-site page whose
// matching meta tag and link come last, behind many similar meta tags.
#include "exchanges/TransitionPages.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Chunks are added only while the page stays below size and the closing tags come on top, so the
// result can pass size by a few bytes; otherwise it falls short by one chunk at most.
std::string OrdinaryPage(size_t size)
{
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\"><title>社内ポータル</title>\n"
        "<meta name=\"viewport\" content=\"width=device-width\">\n</head><body>\n";
    const std::string chunk =
        "<div class=\"item\"><h2>お知らせ</h2><p>Lorem ipsum dolor sit amet, consectetur adipiscing "
        "elit. 本日の会議は15時からです。</p><a href=\"/news/item?id=42&amp;lang=ja\">詳細</a>"
        "<form action=\"/search\" method=\"get\"><input type=\"text\" name=\"q\" value=\"\"></form>"
        "<script>var locale = 'ja'; document.title = 'portal';</script></div>\n";
    while (page.size() + chunk.size() < size) page += chunk;
    return page + "</body></html>\n";
}

// The tail is counted in the loop's bound, so the page stays below size as long as head and tail
// fit in it.
std::string ManagerPage(size_t size)
{
    std::string page = "<html><head><title>[Tolvane]</title>\n";
    // Equal to the tail's meta tag except for the toid value, a.Other against login, so the two
    // differ only near the end of the tag.
    const std::string meta = "<meta http-equiv=\"refresh\" content=\"0; URL=/tolvane/svh?toid=a.Other\">\n";
    const std::string tail =
        "<meta http-equiv=\"refresh\" content=\"0; URL=/tolvane/svh?toid=login\">\n</head><body>"
        "<a href=\"/tolvane/svh?toid=login\">Tolvane</a></body></html>\n";
    while (page.size() + meta.size() + tail.size() < size) page += meta;
    return page + tail;
}

template <std::string (*MakePage)(size_t), Tolvane::TargetPageClass kExpected>
void Classify(benchmark::State& state)
{
    const std::string page = MakePage(static_cast<size_t>(state.range(0)));
    // Checked once before the timed loop, so a wrong class stops the run without a figure and the
    // comparison adds nothing to the time.
    if (Tolvane::ClassifyTargetPage(page) != kExpected) {
        state.SkipWithError("page classified wrongly");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(Tolvane::ClassifyTargetPage(page));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
    // The fit takes the size asked for, not page.size(); the two lie less than about one chunk
    // apart.
    state.SetComplexityN(state.range(0));
}

void BM_ClassifyOrdinaryPage(benchmark::State& state)
{
    Classify<OrdinaryPage, Tolvane::TargetPageOrdinary>(state);
}
void BM_ClassifyManagerPage(benchmark::State& state)
{
    Classify<ManagerPage, Tolvane::TargetPageManagerSite>(state);
}

constexpr int64_t kKB = 1024;
// With 100 KB, 1 MB and 10 MB, linear cost shows as times of roughly 1 : 10 : 100.
BENCHMARK(BM_ClassifyOrdinaryPage)->Arg(100 * kKB)->Arg(1024 * kKB)->Arg(10240 * kKB)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ClassifyManagerPage)->Arg(100 * kKB)->Arg(1024 * kKB)->Arg(10240 * kKB)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
