// Resizing and tagging a downloaded picture in place: the size, the colour model and the
// metadata of the file written, read back with libjpeg, Exiv2 and the segment reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <exiv2/exiv2.hpp>

#include "core/downloader.h"
#include "core/picture_tagging.h"
#include "imaging/codec.h"
#include "imaging/fixtures.h"
#include "imaging/image.h"
#include "imaging/picture.h"
#include "jpegmeta/segments.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/replace_file.h"
#include "support/fake_site.h"
#include "support/file_size_limit.h"
#include "support/jpeg_fixture.h"
#include "support/program_folder.h"
#include "support/recording_view.h"

namespace vexilo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::read_file;
using test::write_file;

const std::string referrer = "http://sfbay.craigslist.org/sfc/art/4412345678.html";

// ---- fixtures made on the fly

using Sample = std::function<unsigned(int x, int y, int channel)>;

unsigned gradient(int x, int y, int c) { return unsigned(x * 7 + y * 3 + c * 60) & 0xFF; }

struct JpegOptions {
  J_COLOR_SPACE space = JCS_RGB;
  int quality = 90;
  bool progressive = false;
};

std::string make_jpeg(int width, int height, const Sample& sample, JpegOptions options = {}) {
  const int n = options.space == JCS_GRAYSCALE ? 1 : options.space == JCS_CMYK ? 4 : 3;
  std::vector<unsigned char> samples(std::size_t(width) * std::size_t(height) * std::size_t(n));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < n; ++c)
        samples[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(n) + std::size_t(c)] =
            (unsigned char)sample(x, y, c);
  test::JpegSpec spec(width, height, n, options.space);
  spec.quality = options.quality;
  spec.progressive = options.progressive;
  return test::encode_jpeg(spec, samples.data());
}

std::string make_rgb_jpeg(int width, int height) { return make_jpeg(width, height, gradient); }

// A camera picture: EXIF with a make and a date, a comment, progressive.
std::string camera_jpeg() {
  const std::string file = "camera.jpg";
  write_file(file, make_jpeg(1200, 900, gradient, {JCS_RGB, 90, true}));
  {
    auto camera = Exiv2::ImageFactory::open(file);
    camera->readMetadata();
    camera->exifData()["Exif.Image.Make"] = "Canon";
    camera->exifData()["Exif.Photo.DateTimeOriginal"] = "2011:05:06 07:08:09";
    camera->setComment("Shot on a sunny day");
    camera->writeMetadata();
  }
  const std::string bytes = read_file(file);
  fs::remove(file);
  return bytes;
}

// An EXIF segment that holds no TIFF data, which Exiv2 refuses.
const std::string app1_without_tiff = [] {
  const std::string payload = "Exif\0\0not a TIFF header"s;
  return "\xFF\xE1"s + char((payload.size() + 2) >> 8) + char((payload.size() + 2) & 0xFF) + payload;
}();

// An RGB JPEG with app1_without_tiff right after its APP0 segment.
std::string exif_rejected_jpeg(int width, int height) {
  const std::string good = make_rgb_jpeg(width, height);
  const std::size_t after_app0 = 4 + (std::size_t((unsigned char)good[4]) << 8 | (unsigned char)good[5]);
  return good.substr(0, after_app0) + app1_without_tiff + good.substr(after_app0);
}

// Raw PNM: P4 with bits packed from the left (1 = black), P5 and P6 one byte a sample.
std::string make_pnm(char kind, int width, int height, const Sample& sample) {
  std::string bytes = "P"s + kind + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  if (kind != '4') bytes += "255\n";
  for (int y = 0; y < height; ++y) {
    if (kind == '4') {
      std::string row(std::size_t(width + 7) / 8, '\0');
      for (int x = 0; x < width; ++x)
        if (sample(x, y, 0)) row[std::size_t(x / 8)] = char(row[std::size_t(x / 8)] | (0x80 >> (x % 8)));
      bytes += row;
    } else {
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < (kind == '6' ? 3 : 1); ++c) bytes += char(sample(x, y, c));
    }
  }
  return bytes;
}

// format: PNG_FORMAT_RGBA, PNG_FORMAT_GA, ...
std::string make_png(int width, int height, png_uint_32 format, const Sample& sample) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = format;
  const int n = int(PNG_IMAGE_PIXEL_CHANNELS(format));
  std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height) * std::size_t(n));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < n; ++c) pixels[std::size_t((y * width + x) * n + c)] = (unsigned char)sample(x, y, c);
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
  bytes.resize(size);
  return bytes;
}

// A GIF with a four-colour palette, written to path.
void write_gif(const std::string& path, int width, int height) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  const GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 2, 0, map), GIF_OK);
  EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr), GIF_OK);
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) line[std::size_t(x)] = GifPixelType((x / 10 + y / 10) % 4);
    EXPECT_EQ(EGifPutLine(gif, line.data(), width), GIF_OK);
  }
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  GifFreeMapObject(map);
}

// ---- reading back

struct Decoded {
  int width = 0, height = 0, components = 0;
  J_COLOR_SPACE space = JCS_UNKNOWN;
  std::vector<unsigned char> pixels;  // in the file's own samples (RGB for YCbCr)
  unsigned at(int x, int y, int c) const { return pixels[std::size_t((y * width + x) * components + c)]; }
};

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf escape;
};

[[noreturn]] void jpeg_failed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->escape, 1); }

// The whole picture, or none when libjpeg cannot decode it to its end.
std::optional<Decoded> decode(const std::string& bytes) {
  Decoded result;
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = &jpeg_failed;
  errors.manager.emit_message = [](j_common_ptr, int) {};
  if (setjmp(errors.escape)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size());
  jpeg_read_header(&info, TRUE);
  result.width = int(info.image_width);
  result.height = int(info.image_height);
  result.components = info.num_components;
  result.space = info.jpeg_color_space;
  if (info.jpeg_color_space == JCS_YCbCr) info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  result.pixels.resize(std::size_t(result.width) * std::size_t(result.height) * std::size_t(info.output_components));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = result.pixels.data() +
                   std::size_t(info.output_scanline) * std::size_t(result.width) * std::size_t(info.output_components);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return result;
}

// The marker codes from the start of the file up to and including the first scan.
std::vector<int> markers(const std::string& bytes) {
  std::vector<int> codes;
  std::size_t at = 2;
  while (at + 4 <= bytes.size() && (unsigned char)bytes[at] == 0xFF) {
    const int code = (unsigned char)bytes[at + 1];
    codes.push_back(code);
    if (code == 0xDA) break;
    at += 2 + (std::size_t((unsigned char)bytes[at + 2]) << 8 | (unsigned char)bytes[at + 3]);
  }
  return codes;
}

int occurrences(const std::vector<int>& codes, int code) { return int(std::count(codes.begin(), codes.end(), code)); }

// Every EXIF entry Exiv2 finds in the file, by key. Throws when Exiv2 cannot read the file.
std::map<std::string, std::string> exif_of(const std::string& path) {
  auto image = Exiv2::ImageFactory::open(path);
  image->readMetadata();
  std::map<std::string, std::string> entries;
  for (const auto& datum : image->exifData()) entries[datum.key()] = datum.toString();
  return entries;
}

// ---- the fixture

struct PictureTaggingTest : ::testing::Test {
  test::ProgramFolder folder;
  test::RecordingView view;
  test::RecordingDesktop desktop;
  Core core{view, desktop};
  const std::string path = "0000000001.jpg";

  PictureTaggingTest() { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); }

  // What process_image printed.
  std::string resize() {
    testing::internal::CaptureStdout();
    process_image(core, path);
    return testing::internal::GetCapturedStdout();
  }
  std::string tag() {
    testing::internal::CaptureStdout();
    add_jpg_comment(core, path, referrer);
    return testing::internal::GetCapturedStdout();
  }
};

std::string failure_line_start(const std::string& kind) { return "debug data3: " + kind + ", "; }

bool is_one_failure_line(const std::string& out, const std::string& kind) {
  const std::string start = failure_line_start(kind);
  return out.compare(0, start.size(), start) == 0 && out.size() > start.size() + 1 && out.back() == '\n' &&
         std::count(out.begin(), out.end(), '\n') == 1;
}

TEST_F(PictureTaggingTest, TheLongestEdgeBecomes400TruncatedTowardZero) {
  struct Case {
    int width, height, new_width, new_height;
  };
  const std::vector<Case> cases{
      {1000, 750, 400, 300}, {640, 480, 400, 300}, {300, 200, 400, 266}, {50, 97, 206, 399},
      {97, 50, 399, 206},    {400, 400, 400, 400}, {1, 1000, 0, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::string download = make_rgb_jpeg(c.width, c.height);
    write_file(path, download);
    const std::string out = resize();
    const std::string stored = read_file(path);
    if (c.new_width == 0) {
      // A picture with an empty edge cannot be written: the download stays.
      EXPECT_TRUE(is_one_failure_line(out, "ValueError")) << out;
      EXPECT_EQ(stored, download);
      continue;
    }
    EXPECT_EQ(out, "");
    EXPECT_NE(stored, download) << "written again, even at the same size";
    const auto picture = decode(stored);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, c.new_width);
    EXPECT_EQ(picture->height, c.new_height);
  }
}

TEST_F(PictureTaggingTest, TheSettingsDecideWhetherAndWhenToResize) {
  const std::string download = make_rgb_jpeg(400, 300);
  write_file(path, download);

  core.settings.minimum_longest_edge = 400;
  EXPECT_EQ(resize(), "didn't meet minimum size requirements\n");
  EXPECT_EQ(read_file(path), download);

  core.settings.minimum_longest_edge = 399;
  core.settings.resize_saved_images.set(false);
  EXPECT_EQ(resize(), "");
  EXPECT_EQ(read_file(path), download);

  core.settings.resize_saved_images.set(true);
  core.settings.target_longest_edge = 200;
  EXPECT_EQ(resize(), "");
  const auto picture = decode(read_file(path));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 200);
  EXPECT_EQ(picture->height, 150);
}

// Both steps put a whole new file in place of the old one: a reader that opened the picture
// before (the slideshow) reads the old file to its end, the permissions stay, and no temporary
// file is left beside it.
TEST_F(PictureTaggingTest, TheFileIsReplacedWhole) {
  const std::string download = make_rgb_jpeg(800, 600);
  write_file(path, download);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  std::ifstream opened_before(path, std::ios::binary);

  EXPECT_EQ(resize(), "");
  EXPECT_EQ(tag(), "");

  const std::string old((std::istreambuf_iterator<char>(opened_before)), std::istreambuf_iterator<char>());
  EXPECT_EQ(old, download);
  EXPECT_EQ(jpegmeta::getComments(path), referrer);
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{path, "collages", "movies", "pics"}));
}

// The written file keeps the download's colour model, and its colours: a CMYK picture is not
// inverted on the way, an RGBA one keeps its colour where its alpha is 0.
TEST_F(PictureTaggingTest, TheColourModelOfTheDownloadIsKept) {
  struct Case {
    std::string name;
    std::function<void()> write;
    int components;
    J_COLOR_SPACE space;
    std::vector<unsigned> colour;  // the samples of the file written, within the JPEG's error
  };
  auto uniform = [](std::vector<unsigned> v) { return [v](int, int, int c) { return v[std::size_t(c)]; }; };
  const std::vector<Case> cases{
      {"grey JPEG",
       [&] { write_file(path, make_jpeg(600, 300, uniform({90}), {JCS_GRAYSCALE})); },
       1,
       JCS_GRAYSCALE,
       {90}},
      {"grey PGM", [&] { write_file(path, make_pnm('5', 600, 300, uniform({200}))); }, 1, JCS_GRAYSCALE, {200}},
      {"bilevel PBM", [&] { write_file(path, make_pnm('4', 600, 300, uniform({1}))); }, 1, JCS_GRAYSCALE, {0}},
      {"RGB JPEG",
       [&] {
         write_file(path, make_jpeg(600, 300, uniform({200, 40, 90})));
       },
       3,
       JCS_YCbCr,
       {200, 40, 90}},
      {"RGB PPM",
       [&] {
         write_file(path, make_pnm('6', 600, 300, uniform({20, 220, 120})));
       },
       3,
       JCS_YCbCr,
       {20, 220, 120}},
      {"CMYK JPEG",
       [&] {
         write_file(path, make_jpeg(600, 300, uniform({30, 200, 100, 250}), {JCS_CMYK}));
       },
       4,
       JCS_CMYK,
       {30, 200, 100, 250}},
      {"RGBA PNG",
       [&] {
         write_file(path, make_png(600, 300, PNG_FORMAT_RGBA, uniform({10, 100, 240, 0})));
       },
       3,
       JCS_YCbCr,
       {10, 100, 240}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.write();
    EXPECT_EQ(resize(), "");
    const auto picture = decode(read_file(path));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 400);
    EXPECT_EQ(picture->height, 200);
    EXPECT_EQ(picture->components, c.components);
    EXPECT_EQ(picture->space, c.space);
    for (int ch = 0; ch < c.components; ++ch)
      EXPECT_NEAR(double(picture->at(200, 100, ch)), double(c.colour[std::size_t(ch)]), 6.0) << "channel " << ch;
  }
}

// Each new pixel is one pixel of the full picture: one-pixel stripes shrunk four times keep
// the colour of the column sampled, where any averaging (or a scaled decode) gives grey.
TEST_F(PictureTaggingTest, ShrinkingTakesTheNearestPixelOfTheFullPicture) {
  write_file(path, make_jpeg(1600, 1200, [](int x, int, int) { return x % 2 ? 0u : 255u; }, {JCS_GRAYSCALE, 100}));
  EXPECT_EQ(resize(), "");
  const auto picture = decode(read_file(path));
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width, 400);
  long long sum = 0;
  for (unsigned char v : picture->pixels) sum += v;
  EXPECT_GT(double(sum) / double(picture->pixels.size()), 230.0);
}

// A picture that a JPEG cannot hold stays as downloaded, and the tagging finds no JPEG to
// write into: neither step changes a byte of it.
TEST_F(PictureTaggingTest, APictureAJpegCannotHoldIsReportedAndGetsNoTags) {
  struct Case {
    std::string name;
    std::function<void()> write;
  };
  const std::vector<Case> cases{
      {"palette GIF", [&] { write_gif(path, 120, 90); }},
      {"grey PNG with alpha", [&] { write_file(path, make_png(120, 90, PNG_FORMAT_GA, gradient)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.write();
    const std::string download = read_file(path);
    ASSERT_FALSE(download.empty());
    const std::string out = resize();
    EXPECT_TRUE(is_one_failure_line(out, "UnsupportedFormat")) << out;
    EXPECT_EQ(tag(), "");
    EXPECT_EQ(read_file(path), download);
  }
}

TEST_F(PictureTaggingTest, WhatCannotBeOpenedOrDecodedIsReported) {
  const std::string whole = make_rgb_jpeg(800, 600);
  struct Case {
    std::string name;
    std::optional<std::string> bytes;
    std::string kind;
  };
  const std::vector<Case> cases{
      {"missing", std::nullopt, "IOError"},
      {"an html page", "<html><body>moved</body></html>", "UnsupportedFormat"},
      {"cut short after its header", whole.substr(0, whole.find("\xFF\xDA") + 20), "DecodeError"},
      {"more scans than encoders write", test::progressive_jpeg(80, 60, imaging::max_jpeg_scans + 1), "DecodeError"},
      {"a BMP using a colour its palette lacks", test::bmp_using_a_missing_colour(), "DecodeError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path);
    if (c.bytes) write_file(path, *c.bytes);
    const std::string out = resize();
    EXPECT_TRUE(is_one_failure_line(out, c.kind)) << out;
    EXPECT_EQ(fs::exists(path), c.bytes.has_value());
    if (c.bytes) {
      EXPECT_EQ(read_file(path), *c.bytes);
    }
  }
}

// The finished file: baseline (from a progressive download too), at the new size, carrying the
// referrer as its EXIF image description and as its one comment, and nothing else of the
// download's metadata.
TEST_F(PictureTaggingTest, ACameraPictureKeepsOnlyTheReferrer) {
  write_file(path, camera_jpeg());
  ASSERT_EQ(exif_of(path).count("Exif.Image.Make"), 1u);
  ASSERT_NE(read_file(path).find("Shot on a sunny day"), std::string::npos);

  EXPECT_EQ(resize(), "");
  EXPECT_EQ(tag(), "");

  const std::string stored = read_file(path);
  const std::vector<int> codes = markers(stored);
  EXPECT_EQ(occurrences(codes, 0xC0), 1) << "baseline frame header";
  EXPECT_EQ(occurrences(codes, 0xC2), 0);
  EXPECT_EQ(occurrences(codes, 0xFE), 1);
  EXPECT_EQ(occurrences(codes, 0xE1), 1);
  EXPECT_EQ(jpegmeta::getComments(path), referrer);
  EXPECT_EQ(exif_of(path), (std::map<std::string, std::string>{{"Exif.Image.ImageDescription", referrer}}));
  {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    EXPECT_EQ(image->comment(), referrer);
  }
  const auto picture = decode(stored);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 400);
  EXPECT_EQ(picture->height, 300);
}

TEST_F(PictureTaggingTest, TaggingAgainReplacesBothEntries) {
  write_file(path, make_rgb_jpeg(64, 48));
  add_jpg_comment(core, path, "http://first.example/1.html");
  add_jpg_comment(core, path, referrer);
  EXPECT_EQ(jpegmeta::getComments(path), referrer);
  EXPECT_EQ(occurrences(markers(read_file(path)), 0xFE), 1);
  EXPECT_EQ(exif_of(path).at("Exif.Image.ImageDescription"), referrer);
  EXPECT_TRUE(decode(read_file(path)));
}

// Exiv2 refuses an EXIF segment that holds no TIFF data; the comment goes in all the same.
TEST_F(PictureTaggingTest, AJpegTheExifEditorCannotParseStillGetsItsComment) {
  write_file(path, exif_rejected_jpeg(64, 48));
  ASSERT_ANY_THROW(exif_of(path));

  EXPECT_EQ(tag(), "");
  EXPECT_EQ(jpegmeta::getComments(path), referrer);
  const std::string stored = read_file(path);
  EXPECT_NE(stored.find(app1_without_tiff), std::string::npos) << "the EXIF segment is as it was";
  EXPECT_TRUE(decode(stored));
}

TEST_F(PictureTaggingTest, ADownloadCutShortStaysAsDownloaded) {
  const std::string whole = make_rgb_jpeg(800, 600);
  const std::string download = whole.substr(0, whole.size() * 2 / 3);
  write_file(path, download);
  EXPECT_TRUE(is_one_failure_line(resize(), "DecodeError"));
  EXPECT_EQ(read_file(path), download);
  EXPECT_EQ(tag(), "");
  EXPECT_EQ(jpegmeta::getComments(path), referrer);
}

// ---- the step as three rewrites: a whole decode and nearest sampling, saved; Exiv2 writing
// the file; setComments on what that left.

void three_rewrites_resize(Core& core, const std::string& path) {
  try {
    const auto info = imaging::open_picture(path);
    if (!info) throw Failure("UnsupportedFormat", "cannot identify image file '" + path + "'");
    const int longest = info->width > info->height ? info->width : info->height;
    if (longest <= core.settings.minimum_longest_edge.load()) {
      print_line("didn't meet minimum size requirements");
      return;
    }
    const double factor = double(core.settings.target_longest_edge.load()) / double(longest);
    const int w = int(std::trunc(info->width * factor)), h = int(std::trunc(info->height * factor));
    const bool colour = info->mode == "RGB" || info->mode == "RGBA";
    imaging::Image picture = colour ? imaging::decode_picture_rgba(path) : imaging::decode_picture(path);
    if (w != picture.width || h != picture.height) picture = imaging::resize_nearest(picture, w, h);
    const std::vector<std::uint8_t> bytes = imaging::encode_jpeg(picture);
    platform::replace_file(path, bytes);
  } catch (...) {
    print_line("debug data3: " + current_failure_detail());
  }
}

void three_rewrites_tag(const std::string& path, const std::string& text) {
  try {
    auto image = Exiv2::ImageFactory::open(path);
    if (image->mimeType() == "image/jpeg") {
      image->readMetadata();
      image->exifData()["Exif.Image.ImageDescription"] = text;
      image->writeMetadata();
    }
  } catch (...) {}
  try {
    jpegmeta::setComments(text, path);
  } catch (...) {}
}

// Each step reads the file once and replaces it at most once, and what ends up on disk, with
// what is printed, is byte for byte what the three rewrites gave: after the whole step, and
// after the tagging alone of the download as it came.
TEST_F(PictureTaggingTest, TheFileIsTheOneThreeRewritesGave) {
  const std::string rgb = make_jpeg(1600, 1200, gradient);
  struct Download {
    std::string name;
    std::string bytes;
  };
  const std::vector<Download> downloads{
      {"RGB", rgb},
      {"grey", make_jpeg(1000, 750, gradient, {JCS_GRAYSCALE})},
      {"CMYK", make_jpeg(800, 600, gradient, {JCS_CMYK})},
      {"camera JPEG with EXIF and a comment", camera_jpeg()},
      {"EXIF that Exiv2 rejects", exif_rejected_jpeg(640, 480)},
      {"cut short in its picture data", rgb.substr(0, rgb.size() / 2)},
      {"RGBA PNG", make_png(600, 300, PNG_FORMAT_RGBA, gradient)},
      {"html page", "<html>moved</html>"},
  };
  for (const Download& d : downloads) {
    SCOPED_TRACE(d.name);
    ASSERT_FALSE(d.bytes.empty());
    for (const bool whole_step : {true, false}) {
      SCOPED_TRACE(whole_step ? "resize and tag" : "tag only");
      write_file(path, d.bytes);
      testing::internal::CaptureStdout();
      if (whole_step) three_rewrites_resize(core, path);
      three_rewrites_tag(path, referrer);
      const std::string want_out = testing::internal::GetCapturedStdout();
      const std::string want = read_file(path);

      write_file(path, d.bytes);
      std::string out = whole_step ? resize() : "";
      out += tag();
      EXPECT_EQ(out, want_out);
      EXPECT_TRUE(read_file(path) == want) << "the file differs from the three rewrites' one";
    }
  }
}

// A step whose one write fails part way (the file-size limit stops it after 1000 bytes) leaves
// the file as it was, and nothing beside it.
TEST_F(PictureTaggingTest, AWriteFailingPartWayLeavesTheFileAsItWas) {
  const std::string download = make_rgb_jpeg(1600, 1200);
  struct Step {
    std::string name;
    std::function<std::string()> run;
  };
  const std::vector<Step> steps{{"resize", [&] { return resize(); }}, {"tag", [&] { return tag(); }}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    write_file(path, download);
    std::string out;
    ASSERT_NO_FATAL_FAILURE(test::with_file_size_limit(1000, [&] { out = step.run(); }));

    if (step.name == "resize") {
      EXPECT_TRUE(is_one_failure_line(out, "IOError")) << out;
    } else {
      EXPECT_EQ(out, "");
    }
    EXPECT_TRUE(read_file(path) == download);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{path, "collages", "movies", "pics"}));
  }
}

// The worker hands a downloaded picture through both steps before it queues it.
TEST(PictureTaggingDownload, ADownloadedPictureEndsResizedAndTagged) {
  test::ProgramFolder folder;
  test::FakeSite site;
  test::RecordingView view;
  test::RecordingDesktop desktop;
  Core core{view, desktop};
  downloaderThread worker{core};
  const std::string session = "2024-03-05__06-07-08";
  core.session_name.set(session);
  site.route("images.craigslist.org", "/big.jpg", test::SiteResponse{200, make_rgb_jpeg(1600, 1200), "image/jpeg", {}});
  core.download_these_arr.append({"http://images.craigslist.org/big.jpg", referrer});

  testing::internal::CaptureStdout();
  worker.pass();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  const std::string stored_path = "pics/" + session + "/0000000001.jpg";
  ASSERT_EQ(core.collage_pics_arr.snapshot(), std::vector<std::string>{stored_path});
  const auto picture = decode(read_file(stored_path));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 400);
  EXPECT_EQ(picture->height, 300);
  EXPECT_EQ(jpegmeta::getComments(stored_path), referrer);
  EXPECT_EQ(exif_of(stored_path).at("Exif.Image.ImageDescription"), referrer);
}

}  // namespace
}  // namespace vexilo
