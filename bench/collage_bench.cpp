// One whole paste (open a 400 x 300 JPEG, turn, scale, paste, save the canvas, both copies)
// against one bare libjpeg-turbo encode of the same canvas at quality 75, on a 1024 x 768 and
// a 7680 x 1440 canvas; and the peak memory after 10 and after 1000 pastes on the big canvas.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/collage_engine.h"
#include "imaging/codec.h"
#include "null_view.h"
#include "platform/desktop.h"
#include "rounds.h"
#include "support/jpeg_fixture.h"

namespace {

using namespace vexilo;
namespace fs = std::filesystem;

using QuietView = vexilo::bench::NullView;

// A temporary program folder with its folders and a 400 x 300 photo-like JPEG, made the working
// folder while it lives.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "vexilo-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
    fs::current_path(path_);
    for (const char* f : {"pics", "movies/", "movies//temp", "collages"}) fs::create_directory(f);
    imaging::Image picture(400, 300, 3, "RGB");
    unsigned noise = 1;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) {
        noise = noise * 1103515245u + 12345u;
        std::uint8_t* p = picture.row(y) + x * 3;
        p[0] = std::uint8_t(x * 255 / 399), p[1] = std::uint8_t(y * 255 / 299),
        p[2] = std::uint8_t(128 + (noise >> 28));
      }
    imaging::save_jpeg(picture, "pic.jpg");
  }
  ~Folder() {
    std::error_code ignored;
    fs::current_path("/", ignored);
    fs::remove_all(path_, ignored);
  }

 private:
  fs::path path_;
};

struct Collager {
  Folder folder;
  QuietView view;
  platform::XdgDesktop desktop;
  Core core{view, desktop};

  Collager(int width, int height) {
    core.seed_random(1);
    core.settings.set_collage_size({width, height});
    paste();  // makes the canvas: its first save encodes the whole of it
  }
  // One paste; the frame it wrote is deleted again so the disk does not fill up.
  void paste() {
    const long long frame = core.collage_counter.load();
    collage_pic(core, "pic.jpg");
    char name[64];
    std::snprintf(name, sizeof name, "movies//temp/frame-%010lld.jpg", frame);
    ::unlink(name);
  }
};

// libjpeg-turbo as anyone would call it on the canvas: quality 75, output to memory.
std::size_t bare_encode(const imaging::Image& canvas) {
  return test::encode_jpeg(test::JpegSpec(canvas.width, canvas.height, 4, JCS_EXT_RGBX), canvas.pixels.data()).size();
}

struct PasteResult {
  double paste, encode;
  std::size_t rounds;
};
std::map<std::string, PasteResult> paste_results;  // by canvas size

// Paste and bare encode alternate round by round, so both see the same load.
void BM_PasteVsBareEncode(benchmark::State& state) {
  Collager collager(int(state.range(0)), int(state.range(1)));  // its first paste is the warm-up
  benchmark::DoNotOptimize(bare_encode(collager.core.collage.get()->collage.picture()));
  bench::Rounds pastes, encodes;
  for (auto _ : state) {
    const double paste = bench::seconds_of([&] { collager.paste(); });
    encodes.add(bench::seconds_of(
        [&] { benchmark::DoNotOptimize(bare_encode(collager.core.collage.get()->collage.picture())); }));
    pastes.add(paste);
    state.SetIterationTime(paste);
  }
  paste_results[std::to_string(state.range(0)) + "x" + std::to_string(state.range(1))] = {
      pastes.median(), encodes.median(), pastes.size()};
  state.counters["paste_median_ms"] = pastes.median() * 1e3;
  state.counters["bare_encode_median_ms"] = encodes.median() * 1e3;
}
// Rounds enough for a stable median, few enough for the whole bench to stay short.
BENCHMARK(BM_PasteVsBareEncode)->Args({1024, 768})->Iterations(41)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteVsBareEncode)->Args({7680, 1440})->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

long peak_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Run once before the timed part, so that nothing else has raised the peak yet.
void peak_memory_over_pastes() {
  const auto start = std::chrono::steady_clock::now();
  Collager collager(7680, 1440);
  auto jpeg_mb = [&] { return double(collager.core.collage.get()->collage.jpeg().size()) / (1 << 20); };
  for (int i = 1; i < 10; ++i) collager.paste();
  const long after_10 = peak_kb();
  const double jpeg_10 = jpeg_mb();
  for (int i = 10; i < 1000; ++i) collager.paste();
  const long after_1000 = peak_kb();
  const double jpeg_1000 = jpeg_mb();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // What may grow is the JPEG itself, as pictures cover the black canvas; it is bounded by the
  // canvas size, not by the number of pastes.
  std::printf(
      "peak memory on a 7680x1440 canvas: %.1f MB after 10 pastes, %.1f MB after 1000 (%+.1f MB), "
      "while its JPEG grew from %.2f MB to %.2f MB; 1000 pastes took %.1f s\n",
      after_10 / 1024.0, after_1000 / 1024.0, (after_1000 - after_10) / 1024.0, jpeg_10, jpeg_1000, seconds);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  peak_memory_over_pastes();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [canvas, r] : paste_results)
    std::printf(
        "paste on %s / bare encode of the canvas: %.2f (medians %.2f ms / %.2f ms over %zu rounds after a "
        "warm-up)\n",
        canvas.c_str(), r.paste / r.encode, r.paste * 1e3, r.encode * 1e3, r.rounds);
  benchmark::Shutdown();
  return 0;
}
