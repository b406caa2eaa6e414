// Decoding straight to a resized picture: every pixel must be the one a whole decode followed by
// nearest sampling gives, for each way a JPEG lays out its samples, shrinking and enlarging.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "imaging/codec.h"
#include "imaging/fixtures.h"
#include "platform/failure.h"
#include "support/failure_of.h"
#include "support/fake_site.h"
#include "support/jpeg_fixture.h"
#include "support/program_folder.h"

namespace vexilo::imaging {
namespace {

using test::failure_of;
struct Layout {
  std::string name;
  J_COLOR_SPACE input;
  int components;
  std::optional<J_COLOR_SPACE> stored;
  std::vector<std::pair<int, int>> factors;  // h and v of each component; empty: libjpeg's
  bool progressive = false;
};

// Noise over gradients, different in every channel, so that each upsampled and converted sample
// shows in the result: a sample taken from the wrong row, column or neighbour changes pixels.
std::string jpeg_of(const Layout& layout, int width, int height) {
  std::vector<unsigned char> samples(std::size_t(width) * std::size_t(height) * std::size_t(layout.components));
  unsigned seed = 7;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < layout.components; ++c) {
        seed = seed * 1103515245u + 12345u;
        const int v = (x * (c + 1) * 3 + y * (4 - c) * 2) % 256;
        samples[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(layout.components) +
                std::size_t(c)] = (unsigned char)((v + int(seed >> 26)) & 0xFF);
      }
  test::JpegSpec spec(width, height, layout.components, layout.input);
  spec.stored = layout.stored;
  spec.factors = layout.factors;
  spec.quality = 90;
  spec.progressive = layout.progressive;
  return test::encode_jpeg(spec, samples.data());
}

const std::vector<Layout>& layouts() {
  static const std::vector<Layout> all{
      {"RGB 4:2:0", JCS_RGB, 3, std::nullopt, {}},
      {"RGB 4:4:4", JCS_RGB, 3, std::nullopt, {{1, 1}, {1, 1}, {1, 1}}},
      {"RGB 4:2:2", JCS_RGB, 3, std::nullopt, {{2, 1}, {1, 1}, {1, 1}}},
      {"RGB 4:4:0, left to the whole decode", JCS_RGB, 3, std::nullopt, {{1, 2}, {1, 1}, {1, 1}}},
      {"RGB 4:1:1", JCS_RGB, 3, std::nullopt, {{4, 1}, {1, 1}, {1, 1}}},
      {"RGB 4:2:0 progressive", JCS_RGB, 3, std::nullopt, {}, true},
      {"RGB stored as RGB", JCS_RGB, 3, JCS_RGB, {}},
      {"grey", JCS_GRAYSCALE, 1, std::nullopt, {}},
      {"CMYK", JCS_CMYK, 4, std::nullopt, {}},
      {"YCCK 4:2:0", JCS_CMYK, 4, JCS_YCCK, {{2, 2}, {1, 1}, {1, 1}, {2, 2}}},
  };
  return all;
}

struct Resize {
  int width, height, new_width, new_height;
};

// A quarter of each edge (the common download), odd edges, enlargements where every row and
// column is needed more than once, a picture too narrow for fancy upsampling, the same size.
const std::vector<Resize> resizes{
    {1600, 1200, 400, 300}, {1601, 1203, 400, 300}, {97, 50, 399, 206},
    {300, 200, 400, 266},   {5, 3, 400, 240},       {40, 40, 40, 40},
};

struct DecodeResized : ::testing::Test {
  test::ProgramFolder folder;
};

TEST_F(DecodeResized, EveryPixelIsTheOneOfTheWholeDecodeSampled) {
  for (const Layout& layout : layouts())
    for (const Resize& r : resizes) {
      const std::string name = layout.name + ", " + std::to_string(r.width) + " x " + std::to_string(r.height) +
                               " to " + std::to_string(r.new_width) + " x " + std::to_string(r.new_height);
      SCOPED_TRACE(name);
      test::write_file("pic.jpg", jpeg_of(layout, r.width, r.height));
      const PictureFile file = read_picture_file("pic.jpg");
      for (const bool rgba : {false, true}) {
        const Image whole = rgba ? decode_picture_rgba("pic.jpg") : decode_picture("pic.jpg");
        const Image want = resize_nearest(whole, r.new_width, r.new_height);
        const Image got = decode_resized(file, "pic.jpg", r.new_width, r.new_height, rgba);
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        ASSERT_EQ(got.mode, want.mode);
        ASSERT_EQ(got.channels, want.channels);
        std::size_t first = 0;
        while (first < got.pixels.size() && got.pixels[first] == want.pixels[first]) ++first;
        ASSERT_EQ(first, got.pixels.size()) << (rgba ? "RGBA" : "own layout") << ": first different sample at pixel ("
                                            << first / got.channels % std::size_t(got.width) << ", "
                                            << first / got.channels / std::size_t(got.width) << ")";
      }
    }
}

// The failures of a whole decode, in the same words: data cut short, an empty edge.
TEST_F(DecodeResized, FailsAsTheWholeDecodeDoes) {
  const std::string jpeg = jpeg_of(layouts()[0], 800, 600);
  for (const std::string& bytes : {jpeg.substr(0, jpeg.size() * 2 / 3), jpeg.substr(0, jpeg.size() - 2)}) {
    test::write_file("cut.jpg", bytes);
    const PictureFile file = read_picture_file("cut.jpg");
    const std::string want = failure_of([] { decode_picture("cut.jpg"); });
    EXPECT_EQ(want.rfind("DecodeError, ", 0), 0u) << want;
    EXPECT_EQ(failure_of([&] { decode_resized(file, "cut.jpg", 400, 300, false); }), want);
  }
  // Cut short below the last row a strong shrink picks.
  const std::string tall = jpeg_of(layouts()[0], 64, 2048);
  test::write_file("tall.jpg", tall.substr(0, tall.size() - 400));
  const PictureFile cut = read_picture_file("tall.jpg");
  EXPECT_EQ(failure_of([&] { decode_resized(cut, "tall.jpg", 64, 16, false); }),
            failure_of([] { decode_picture("tall.jpg"); }));
  EXPECT_NE(failure_of([] { decode_picture("tall.jpg"); }), "");

  test::write_file("thin.jpg", jpeg_of(layouts()[0], 1, 1000));
  const PictureFile thin = read_picture_file("thin.jpg");
  EXPECT_EQ(failure_of([&] { decode_resized(thin, "thin.jpg", 0, 400, false); }),
            failure_of([] { resize_nearest(decode_picture("thin.jpg"), 0, 400); }));
}

}  // namespace
}  // namespace vexilo::imaging
