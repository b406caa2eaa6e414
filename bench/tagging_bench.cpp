// The resize-and-tag step of one downloaded 1600 x 1200 JPEG (open, decode, resize to 400 x 300,
// save, EXIF description, comment) against a bare libjpeg-turbo decode of 1600 x 1200 plus an
// encode of 400 x 300 in memory. Prints the step's time as a multiple of the bare pair.
#include <benchmark/benchmark.h>

#include <unistd.h>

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

namespace {

constexpr int width = 1600, height = 1200, small_width = 400, small_height = 300;

class NullView : public vexilo::View {
 public:
  void show_messages(const vexilo::MessageLog&) override {}
  void set_status_text(const std::string&) override {}
  void set_shown(const std::vector<std::string>&, bool) override {}
  int slider_value() const override { return 6; }
  void set_slider_value(int) override {}
  void set_picture_file(const std::string&, const std::string&) override {}
  void collage_window_set_picture(const std::string&) override {}
  void collage_window_move_picture(int, int) override {}
  void close_collage_window() override {}
  std::vector<vexilo::DisplayGeometry> displays() const override { return {}; }
  void open_collage_window() override {}
  void collage_window_move(int, int) override {}
  void collage_window_full_screen() override {}
  void collage_window_set_geometry(int, int, int, int) override {}
  void message_box(const std::string&, const std::string&) override {}
};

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

struct Fixture {
  std::filesystem::path folder;
  std::string download;
  std::vector<unsigned char> small;  // what the bare encode gets: a 400 x 300 picture
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexilo-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    unsigned char* buffer = nullptr;
    unsigned long capacity = 0;
    download = encode(photo_pixels(width, height).data(), width, height, 90, &buffer, &capacity);
    std::free(buffer);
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

void write_download(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(fixture().download.data(), std::streamsize(fixture().download.size()));
}

void BM_ResizeAndTag(benchmark::State& state) {
  NullView view;
  NullDesktop desktop;
  vexilo::Core core(view, desktop);
  const std::string path = (fixture().folder / "0000000001.jpg").string();
  for (auto _ : state) {
    state.PauseTiming();
    write_download(path);
    state.ResumeTiming();
    vexilo::process_image(core, path);
    vexilo::add_jpg_comment(core, path, "http://sfbay.craigslist.org/sfc/art/4412345678.html");
  }
}
BENCHMARK(BM_ResizeAndTag)->Unit(benchmark::kMillisecond);

// The same sizes through libjpeg-turbo alone, in memory, with buffers kept between rounds.
void BM_BareDecodeAndEncode(benchmark::State& state) {
  const std::string& download = fixture().download;
  std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height) * 3);
  unsigned char* buffer = nullptr;
  unsigned long capacity = 0;
  for (auto _ : state) {
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(download.data()), (unsigned long)download.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = pixels.data() + std::size_t(info.output_scanline) * std::size_t(width) * 3;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::DoNotOptimize(encode(fixture().small.data(), small_width, small_height, 75, &buffer, &capacity));
  }
  std::free(buffer);
}
BENCHMARK(BM_BareDecodeAndEncode)->Unit(benchmark::kMillisecond);

// The console report, and the time per round of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
        seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto step = reporter.seconds.find("BM_ResizeAndTag");
  const auto bare = reporter.seconds.find("BM_BareDecodeAndEncode");
  if (step != reporter.seconds.end() && bare != reporter.seconds.end() && bare->second > 0)
    std::printf("resize and tag / bare decode + encode: %.2f (%.2f ms / %.2f ms, download %zu bytes)\n",
                step->second / bare->second, step->second * 1e3, bare->second * 1e3, fixture().download.size());
  benchmark::Shutdown();
  return 0;
}
