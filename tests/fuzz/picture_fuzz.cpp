// libFuzzer target for the road of a downloaded picture: the bytes as the file in the session
// folder, its header (open_picture), the decode, the resize to a 400-pixel longest edge and the
// JPEG save, as the tagging step does them. Every failure must be a vexilo::Failure; what
// decodes must have the size its header claimed. Each input is decoded twice, each time over a
// stack filled with another pattern, and must give the same pixels: the sanitizers do not see a
// decoder read memory nothing wrote, but the pixels then differ.
//
// Seeds: run with PICTURE_FUZZ_SEEDS=<folder> to write small valid files of every format
// there (made here with the formats' own encoders and byte by byte) and stop.
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>

#include "imaging/codec.h"
#include "imaging/fixtures.h"
#include "imaging/image.h"
#include "imaging/picture.h"
#include "platform/failure.h"

namespace fs = std::filesystem;
using namespace vexilo;

namespace {

std::string file;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "picture_fuzz: %s\n", what);
  std::abort();
}

void spill(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) fail("cannot write a file");
}

test::Samples ramp(std::size_t n) {
  test::Samples s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = std::uint8_t(i * 37 + 11);
  return s;
}

void write_seeds(const fs::path& folder) {
  fs::create_directories(folder);
  auto seed = [&](const std::string& name, const std::string& bytes) { spill((folder / name).string(), bytes); };
  const int w = 9, h = 6;
  const std::size_t n = std::size_t(w) * h;

  imaging::Image rgb(w, h, 3, "RGB");
  rgb.pixels = ramp(n * 3);
  const auto ours = imaging::encode_jpeg(rgb);
  seed("ours.jpg", std::string(ours.begin(), ours.end()));
  imaging::Image grey(w, h, 1, "L");
  grey.pixels = ramp(n);
  const auto ours_grey = imaging::encode_jpeg(grey);
  seed("grey.jpg", std::string(ours_grey.begin(), ours_grey.end()));
  seed("cmyk.jpg", test::jpeg_from(w, h, 4, JCS_CMYK, ramp(n * 4), 75));
  test::JpegSpec progressive(w, h);
  progressive.progressive = true;
  progressive.restart_interval = 1;
  seed("progressive.jpg", test::encode_jpeg(progressive, ramp(n * 3).data()));

  seed("rgb.png", test::png_bytes(test::png_spec(w, h, PNG_COLOR_TYPE_RGB, 8, ramp(n * 3))));
  seed("rgba16.png", test::png_bytes(test::png_spec(w, h, PNG_COLOR_TYPE_RGB_ALPHA, 16, ramp(n * 8))));
  seed("grey2.png", test::png_bytes(test::png_spec(w, h, PNG_COLOR_TYPE_GRAY, 2, ramp(std::size_t(h) * 3))));
  auto palette = test::png_spec(w, h, PNG_COLOR_TYPE_PALETTE, 8, test::Samples(n, 1));
  palette.palette = {{1, 2, 3}, {200, 100, 50}};
  palette.trns = {0, 128};
  palette.interlaced = true;
  seed("palette.png", test::png_bytes(palette));
  auto grey_alpha = test::png_spec(w, h, PNG_COLOR_TYPE_GRAY_ALPHA, 8, ramp(n * 2));
  seed("grey-alpha.png", test::png_bytes(grey_alpha));

  test::Samples indices(n);
  for (std::size_t i = 0; i < n; ++i) indices[i] = std::uint8_t(i % 4);
  seed("plain.gif", test::gif_bytes(w, h, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, indices));
  seed("interlaced.gif",
       test::gif_bytes(w, h, {{0, 0, 0}, {9, 9, 9}, {80, 80, 80}, {255, 255, 255}}, indices, 2, true));

  // About 3.5 KB, inside the 4096 bytes run.sh lets an input have.
  seed("many-scans.jpg", test::progressive_jpeg(w, h, imaging::max_jpeg_scans + 1));

  seed("rgb.bmp", test::bmp_bytes(w, h, ramp(n * 3)));
  seed("palette.bmp", test::bmp_bytes(w, h, indices, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}));
  seed("missing-colour.bmp", test::bmp_using_a_missing_colour());
  seed("data-at-zero.bmp", test::bmp_header_with_data_at_zero());
  test::BmpSpec os2;
  os2.header_size = 12, os2.bits = 1, os2.width = w, os2.height = h;
  os2.palette = {{1, 2, 3}, {200, 100, 50}};
  os2.rows = std::string(std::size_t(4 * h), '\x5a');
  seed("os2-palette.bmp", test::bmp_bytes(os2));
  seed("os2-last-colours-4.bmp", test::bmp_bytes(test::os2_bmp(4)));
  seed("os2-last-colours-8.bmp", test::bmp_bytes(test::os2_bmp(8)));
  seed("rle8.bmp", test::bmp_bytes(test::rle8_bmp()));
  seed("rle4.bmp", test::bmp_bytes(test::rle4_bmp()));
  seed("rle8-into-padding.bmp", test::bmp_bytes(test::rle8_bmp_into_padding()));
  for (const test::ShownBmp& shown : test::bmps_other_readers_show()) {
    std::string name;
    for (char c : shown.name)
      if (std::isalnum(static_cast<unsigned char>(c)))
        name += char(std::tolower(static_cast<unsigned char>(c)));
      else if (!name.empty() && name.back() != '-')
        name += '-';
    seed("shown-" + name + ".bmp", test::bmp_bytes(shown.spec));
  }

  seed("bits.pbm", "P4\n# bilevel\n9 6\n" + std::string(std::size_t(2 * h), '\x5a'));
  seed("grey.pgm", "P5 9 6 255\n" + std::string(n, '\x80'));
  seed("grey16.pgm", "P5\n9 6\n1000\n" + std::string(n * 2, '\x01'));
  const test::Samples colour = ramp(n * 3);
  seed("colour.ppm", "P6\n9 6\n255\n" + std::string(colour.begin(), colour.end()));
}

// Leaves pattern in the stack below the caller's frame, where the decode called next keeps its
// own variables.
[[gnu::noinline]] void fill_stack(std::uint8_t pattern) {
  volatile std::uint8_t area[64 * 1024];
  for (auto& byte : area) byte = pattern;
}

// The decode the tagging step and the collage do; none when it fails.
[[gnu::noinline]] std::optional<imaging::Image> decode(bool colour) {
  try {
    return colour ? imaging::decode_picture_rgba(file) : imaging::decode_picture(file);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

// The new edge as the tagging step computes it: 400 over the longest edge, truncated.
int scaled(int edge, int longest) { return int(std::trunc(double(edge) * (400.0 / double(longest)))); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seeds = std::getenv("PICTURE_FUZZ_SEEDS")) {
    write_seeds(seeds);
    std::exit(0);
  }
  char pattern[] = "picture-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) fail("cannot make the work folder");
  file = (fs::absolute(pattern) / "0000000001.jpg").string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  spill(file, std::string(reinterpret_cast<const char*>(data), size));
  const auto info = imaging::open_picture(file);
  if (!info) return 0;
  if (info->width <= 0 || info->height <= 0) fail("a header opened with an empty edge");
  const bool colour = info->mode == "RGB" || info->mode == "RGBA";
  fill_stack(0x11);
  std::optional<imaging::Image> first = decode(colour);
  fill_stack(0xEE);
  const std::optional<imaging::Image> second = decode(colour);
  if (first.has_value() != second.has_value()) fail("decoded once and failed once");
  if (!first) return 0;
  if (first->pixels != second->pixels) fail("two decodes gave different pixels");
  try {
    imaging::Image picture = std::move(*first);
    if (picture.width != info->width || picture.height != info->height) fail("decoded at another size");
    if (picture.pixels.size() != picture.stride() * std::size_t(picture.height)) fail("pixels do not fill the picture");
    const int longest = std::max(picture.width, picture.height);
    picture = imaging::resize_nearest(picture, scaled(picture.width, longest), scaled(picture.height, longest));
    const std::vector<std::uint8_t> jpeg = imaging::encode_jpeg(picture);
    imaging::write_file_from_empty(file, jpeg);
    if (!imaging::open_picture(file)) fail("the saved JPEG does not open");
  } catch (const Failure&) {}
  return 0;
}
