// A progressive JPEG of 20000 x 5000 pixels (inside the picture cap) with 1,000 scans, far more
// than any encoder writes, against the same picture with libjpeg's usual ten scans: decoded the
// way the collage decodes (whole, to RGBA) and the way the download is resized (straight to
// 400 x 100). Printed: each decode's median time and whether it failed, the ratio of the two
// pictures' medians, and the peak memory of one decode, each in a fresh process of this program.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/codec.h"
#include "peak_memory.h"
#include "platform/failure.h"
#include "rounds.h"
#include "support/jpeg_fixture.h"

namespace {

using vexilo::bench::Rounds;
using vexilo::bench::seconds_of;

constexpr int width = 20000, height = 5000, many_scans = 1000;
constexpr int rounds = 3;

// Smooth shading with a little grain, so that every scan has coefficients to refine.
std::vector<unsigned char> photo_pixels() {
  std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height) * 3);
  unsigned seed = 12345;
  std::size_t i = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int grain = int((seed >> 16) & 15) - 8;
      const int v[3] = {x * 200 / width + 30, y * 180 / height + 40, (x + y) * 120 / (width + height) + 60};
      for (int c = 0; c < 3; ++c) pixels[i++] = (unsigned char)std::clamp(v[c] + grain, 0, 255);
    }
  return pixels;
}

struct Picture {
  std::string name;
  std::filesystem::path path;
};

// Both files, made once and kept in the temporary folder between runs (the many-scan encode
// alone takes about a minute); remove the folder to make them again.
std::vector<Picture> pictures() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vexilo-scans-bench";
  std::filesystem::create_directories(folder);
  std::vector<Picture> all{{"10 scans", folder / "usual.jpg"},
                           {std::to_string(many_scans) + " scans", folder / "many.jpg"}};
  if (std::filesystem::exists(all[0].path) && std::filesystem::exists(all[1].path)) return all;
  const std::vector<unsigned char> pixels = photo_pixels();
  for (const int scans : {0, many_scans}) {
    vexilo::test::JpegSpec spec(width, height);
    spec.quality = 90;
    spec.progressive = true;
    spec.scans = scans;
    const std::string bytes = vexilo::test::encode_jpeg(spec, pixels.data());
    std::ofstream(scans ? all[1].path : all[0].path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
  }
  return all;
}

// One decode of the file at path; the failure's kind and message, or "" when it decoded.
std::string decode(const std::string& path, bool whole) {
  try {
    if (whole)
      vexilo::imaging::decode_picture_rgba(path);
    else
      vexilo::imaging::decode_resized(vexilo::imaging::read_picture_file(path), path, 400, 100, false);
  } catch (const vexilo::Failure& e) {
    return e.detail();
  }
  return "";
}

// The most memory one decode adds to a fresh process of this program, in MB; -1 where that
// cannot be measured.
double peak_mb_of_one_decode(const std::string& path, bool whole) {
  const std::string report = path + ".kb";
  const long kb =
      vexilo::bench::kb_reported_by_child({"scans_bench", "--peak", path, whole ? "whole" : "resized", report}, report);
  return kb < 0 ? -1 : double(kb) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--peak") {
    std::ofstream(argv[4]) << vexilo::bench::added_peak_kb([&] { decode(argv[2], std::string(argv[3]) == "whole"); });
    return 0;
  }
  const std::vector<Picture> all = pictures();
  for (const bool whole : {true, false}) {
    const char* how = whole ? "whole to RGBA (collage)" : "straight to 400 x 100 (download)";
    double medians[2] = {0, 0};
    for (std::size_t p = 0; p < all.size(); ++p) {
      const std::string path = all[p].path.string();
      const std::string failure = decode(path, whole);  // warm-up round
      Rounds times;
      for (int r = 0; r < rounds; ++r) times.add(seconds_of([&] { decode(path, whole); }));
      medians[p] = times.median();
      std::printf("%s, %s: median %.3f s over %d rounds, peak memory %.0f MB, %s\n", all[p].name.c_str(), how,
                  times.median(), rounds, peak_mb_of_one_decode(path, whole),
                  failure.empty() ? "decoded" : ("failed: " + failure).c_str());
    }
    std::printf("%s / %s, %s: %.2f\n", all[1].name.c_str(), all[0].name.c_str(), how, medians[1] / medians[0]);
  }
  return 0;
}
