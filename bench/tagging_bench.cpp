// The resize-and-tag step of one downloaded JPEG (read, decode, resize to 400 x 300, save, EXIF
// description, comment, on the file in place) against a bare libjpeg-turbo decode of the
// download plus an encode of a 400 x 300 picture in memory, at 1600 x 1200 and 4000 x 3000.
// The two alternate round by round, so that both see the same load; the ratio printed is the
// step's median over the pair's median. Before any of it, the peak memory of one step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "core/core.h"
#include "core/picture_tagging.h"
#include "null_view.h"
#include "peak_memory.h"
#include "rounds.h"

namespace {

using vexilo::bench::Rounds;
using vexilo::bench::seconds_of;

constexpr int small_width = 400, small_height = 300;
const std::string referrer = "http://sfbay.craigslist.org/sfc/art/4412345678.html";

using vexilo::bench::NullView;

class NullDesktop : public vexilo::platform::Desktop {
 public:
  void open(const std::string&) override {}
  void show_folder(const std::string&) override {}
};

// Something like a photograph: smooth shading with a little grain, so that the file has the
// size of a camera picture of that size.
std::vector<unsigned char> photo_pixels(int w, int h) {
  std::vector<unsigned char> pixels(std::size_t(w) * std::size_t(h) * 3);
  unsigned seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int grain = int((seed >> 16) & 15) - 8;
      const int v[3] = {x * 200 / w + 30, y * 180 / h + 40, (x + y) * 120 / (w + h) + 60};
      for (int c = 0; c < 3; ++c)
        pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3 + std::size_t(c)] =
            (unsigned char)std::clamp(v[c] + grain, 0, 255);
    }
  return pixels;
}

std::string encode(const unsigned char* pixels, int w, int h, int quality, unsigned char** buffer,
                   unsigned long* capacity) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned long size = *capacity;
  jpeg_mem_dest(&info, buffer, &size);
  info.image_width = JDIMENSION(w);
  info.image_height = JDIMENSION(h);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPROW> rows(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    rows[std::size_t(y)] = const_cast<unsigned char*>(pixels) + std::size_t(y) * std::size_t(w) * 3;
  jpeg_write_scanlines(&info, rows.data(), JDIMENSION(h));
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  if (size > *capacity) *capacity = size;
  return std::string(reinterpret_cast<char*>(*buffer), size);
}

struct Download {
  int width, height;
  std::string bytes;
  std::size_t decoded_bytes() const { return std::size_t(width) * std::size_t(height) * 3; }
};

struct Fixture {
  std::filesystem::path folder;
  std::map<int, Download> downloads;  // by width
  std::vector<unsigned char> small;   // what the bare encode gets: a 400 x 300 picture
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexilo-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    for (const auto& [w, h] : {std::pair{1600, 1200}, std::pair{4000, 3000}}) {
      unsigned char* buffer = nullptr;
      unsigned long capacity = 0;
      downloads[w] = {w, h, encode(photo_pixels(w, h).data(), w, h, 90, &buffer, &capacity)};
      std::free(buffer);
    }
    small = photo_pixels(small_width, small_height);
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void write_download(const std::string& path, const Download& download) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(download.bytes.data(), std::streamsize(download.bytes.size()));
}

struct Step {
  NullView view;
  NullDesktop desktop;
  vexilo::Core core{view, desktop};
  std::string path = (fixture().folder / "0000000001.jpg").string();
  void run() {
    vexilo::process_image(core, path);
    vexilo::add_jpg_comment(core, path, referrer);
  }
};

// The same sizes through libjpeg-turbo alone, in memory, with buffers kept between rounds.
struct BarePair {
  const Download& download;
  std::vector<unsigned char> pixels;
  unsigned char* buffer = nullptr;
  unsigned long capacity = 0;
  explicit BarePair(const Download& d) : download(d), pixels(d.decoded_bytes()) {}
  ~BarePair() { std::free(buffer); }
  void run() {
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(download.bytes.data()),
                 (unsigned long)download.bytes.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = pixels.data() + std::size_t(info.output_scanline) * std::size_t(download.width) * 3;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::DoNotOptimize(encode(fixture().small.data(), small_width, small_height, 75, &buffer, &capacity));
  }
};

struct Result {
  double step, bare;
  std::size_t rounds;
};
std::map<int, Result> results;  // by width

void BM_StepVsBarePair(benchmark::State& state) {
  const Download& download = fixture().downloads.at(int(state.range(0)));
  Step step;
  BarePair bare(download);
  write_download(step.path, download);
  step.run();  // warm-up round
  bare.run();
  Rounds step_rounds, bare_rounds;
  for (auto _ : state) {
    write_download(step.path, download);
    const double s = seconds_of([&] { step.run(); });
    bare_rounds.add(seconds_of([&] { bare.run(); }));
    step_rounds.add(s);
    state.SetIterationTime(s);
  }
  results[download.width] = {step_rounds.median(), bare_rounds.median(), step_rounds.size()};
  state.counters["step_median_ms"] = step_rounds.median() * 1e3;
  state.counters["bare_median_ms"] = bare_rounds.median() * 1e3;
}
// Rounds enough for a stable median, few enough for the whole bench to take a few seconds.
BENCHMARK(BM_StepVsBarePair)->Arg(1600)->Iterations(41)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepVsBarePair)->Arg(4000)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// The most memory one step on the file at path adds to this process.
long peak_kb_of_one_step(const std::string& path) {
  NullView view;
  NullDesktop desktop;
  vexilo::Core core{view, desktop};
  return vexilo::bench::added_peak_kb([&] {
    vexilo::process_image(core, path);
    vexilo::add_jpg_comment(core, path, referrer);
  });
}

// The peak memory of one step against the size of the decoded download. Each step runs in a
// fresh process of this program, whose heap holds nothing yet that the step could reuse.
void peak_memory_of_one_step() {
  for (const auto& [width, download] : fixture().downloads) {
    const std::string path = (fixture().folder / ("peak-" + std::to_string(width) + ".jpg")).string();
    const std::string report = path + ".kb";
    write_download(path, download);
    const long added_kb =
        vexilo::bench::kb_reported_by_child({"tagging_bench", "--peak-memory-of-one-step", path, report}, report);
    if (added_kb < 0) {
      std::printf("peak memory of one step at %dx%d: not measurable here\n", download.width, download.height);
      continue;
    }
    const double added = double(added_kb) / 1024.0, decoded = double(download.decoded_bytes()) / (1 << 20);
    std::printf("peak memory of one step at %dx%d: %.1f MB, %.2f of the decoded download's %.1f MB (target <= 1)\n",
                download.width, download.height, added, added / decoded, decoded);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--peak-memory-of-one-step") {
    std::ofstream(argv[3]) << peak_kb_of_one_step(argv[2]);
    return 0;
  }
  peak_memory_of_one_step();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [width, r] : results) {
    const Download& d = fixture().downloads.at(width);
    std::printf(
        "resize and tag %dx%d -> %dx%d / bare decode + encode: %.2f (medians %.2f ms / %.2f ms over %zu rounds after "
        "a warm-up; target <= %.2f; download %zu bytes)\n",
        d.width, d.height, small_width, small_height, r.step / r.bare, r.step * 1e3, r.bare * 1e3, r.rounds,
        width == 1600 ? 1.15 : 1.1, d.bytes.size());
  }
  benchmark::Shutdown();
  return 0;
}
