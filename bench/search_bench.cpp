// Link and picture extraction over result and ad pages of 1 MB and 10 MB. The median time per MB
// of both is printed with their ratio: extraction is linear when the ratio stays near 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "core/web_text.h"
#include "rounds.h"

namespace {

// An ad page's worth of markup: links, pictures in both spellings, some that do not count.
std::string page_of(std::size_t bytes) {
  static const std::string chunk =
      "<li class=\"row\"><a href=\"/sfo/apa/4820193847.html\">2br flat, sunny - $2400</a> "
      "<img src=\"http://images.craigslist.org/3n53o13m5_600x450.jpg\"> "
      "<img src=\"http://images.craigslist.org/01010_3n53o13m5/big-view.jpg\"> "
      "<a href=\"http://www.example.com/photos/IMG%201044.JPEG\">photo</a> "
      "<span>posted 2009-04-01, reply to: hous-1093@craigslist.org</span> "
      "<a href=\"/sfo/a_b/48.html\">no ad</a> https://secure.example.com/x.jpg</li>\n";
  std::string page;
  page.reserve(bytes + chunk.size());
  while (page.size() < bytes) page += chunk;
  page.resize(bytes);
  return page;
}

// Nothing but characters a link may hold, with no ".html" or ".jpg" to end one.
std::string link_characters_of(std::size_t bytes) {
  std::string page = "\"http://";
  while (page.size() < bytes) page += "ab.c-d/e%f0.htm.jp";
  page.resize(bytes);
  return page;
}

std::map<std::string, double> median_per_mb;  // seconds, by benchmark and page size

void extract(benchmark::State& state, const std::string& name, const std::string& page, std::size_t megabytes) {
  std::size_t found = 0;
  auto run = [&] {
    found = vexilo::ad_links(page).size() + vexilo::jpg_addresses(page).size() + vexilo::jpeg_addresses(page).size();
    benchmark::DoNotOptimize(found);
  };
  run();  // warm-up
  vexilo::bench::Rounds rounds;
  for (auto _ : state) {
    const double s = vexilo::bench::seconds_of(run);
    rounds.add(s);
    state.SetIterationTime(s);
  }
  median_per_mb[name + "/" + std::to_string(megabytes)] = rounds.median() / double(megabytes);
  state.counters["found"] = double(found);
  state.counters["median_ms_per_MB"] = rounds.median() / double(megabytes) * 1e3;
}

void BM_ExtractLinksAndPictures(benchmark::State& state) {
  const auto megabytes = std::size_t(state.range(0));
  extract(state, "BM_ExtractLinksAndPictures", page_of(megabytes * 1'000'000), megabytes);
}
// Rounds enough for a stable median, few enough for the whole bench to stay short.
BENCHMARK(BM_ExtractLinksAndPictures)->Arg(1)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractLinksAndPictures)->Arg(10)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ExtractFromLinkCharacters(benchmark::State& state) {
  const auto megabytes = std::size_t(state.range(0));
  extract(state, "BM_ExtractFromLinkCharacters", link_characters_of(megabytes * 1'000'000), megabytes);
}
BENCHMARK(BM_ExtractFromLinkCharacters)->Arg(1)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractFromLinkCharacters)->Arg(10)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// The per-MB medians of the runs side by side once all have run.
void print_ratios() {
  for (const char* family : {"BM_ExtractLinksAndPictures", "BM_ExtractFromLinkCharacters"}) {
    auto small = median_per_mb.find(std::string(family) + "/1"), big = median_per_mb.find(std::string(family) + "/10");
    if (small == median_per_mb.end() || big == median_per_mb.end()) continue;
    std::printf("%s per MB: ratio 10 MB / 1 MB %.2f (medians %.3f ms / %.3f ms per MB after a warm-up)\n", family,
                big->second / small->second, big->second * 1e3, small->second * 1e3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  print_ratios();
  benchmark::Shutdown();
  return 0;
}
