// Link and picture extraction over result and ad pages of 1 MB and 10 MB. The time per MB of
// both is printed with their ratio: extraction is linear when the ratio stays near 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "core/web_text.h"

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

void extract(benchmark::State& state, const std::string& page, std::size_t megabytes) {
  std::size_t found = 0;
  for (auto _ : state) {
    found = vexilo::ad_links(page).size() + vexilo::jpg_addresses(page).size() + vexilo::jpeg_addresses(page).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = double(found);
  // Seconds per MB of page.
  state.counters["s_per_MB"] = benchmark::Counter(
      double(megabytes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ExtractLinksAndPictures(benchmark::State& state) {
  const auto megabytes = std::size_t(state.range(0));
  extract(state, page_of(megabytes * 1'000'000), megabytes);
}
BENCHMARK(BM_ExtractLinksAndPictures)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ExtractFromLinkCharacters(benchmark::State& state) {
  const auto megabytes = std::size_t(state.range(0));
  extract(state, link_characters_of(megabytes * 1'000'000), megabytes);
}
BENCHMARK(BM_ExtractFromLinkCharacters)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// Prints the per-MB times of the runs side by side once all have run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("s_per_MB");
      if (it != run.counters.end() && run.run_type == Run::RT_Iteration) per_mb_[run.benchmark_name()] = it->second;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* family : {"BM_ExtractLinksAndPictures", "BM_ExtractFromLinkCharacters"}) {
      auto small = per_mb_.find(std::string(family) + "/1"), big = per_mb_.find(std::string(family) + "/10");
      if (small == per_mb_.end() || big == per_mb_.end()) continue;
      std::printf("%s per MB: 1 MB page %.3f ms, 10 MB page %.3f ms, ratio 10 MB / 1 MB %.2f\n", family,
                  small->second * 1e3, big->second * 1e3, big->second / small->second);
    }
  }

 private:
  std::map<std::string, double> per_mb_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
