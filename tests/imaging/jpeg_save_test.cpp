// Saving as JPEG: which colour models can be written and as what, the bytes themselves (a
// plain libjpeg encode at quality 75 is the reference), and the collage canvas whose JPEG is
// re-encoded piece by piece.
#include <gtest/gtest.h>

#include <random>

#include "imaging/codec.h"
#include "imaging/fixtures.h"
#include "imaging/rgba_canvas.h"
#include "platform/failure.h"
#include "support/program_folder.h"

namespace vexilo::imaging {
namespace {

// libjpeg-turbo as anyone would call it: defaults, quality 75, optionally restart markers.
std::vector<std::uint8_t> reference_jpeg(const Image& p, J_COLOR_SPACE space, unsigned restart = 0) {
  test::JpegSpec spec(p.width, p.height, p.channels, space);
  spec.restart_interval = restart;
  std::string bytes = test::encode_jpeg(spec, p.pixels.data());
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

Image noise(int w, int h, int channels, const std::string& mode, unsigned seed) {
  Image p(w, h, channels, mode);
  std::mt19937 random(seed);
  for (auto& s : p.pixels) s = std::uint8_t(random());
  return p;
}

std::string kind_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.kind() + ": " + e.what();
  }
  return "";
}

struct Save : ::testing::Test {
  test::ProgramFolder folder;
};

TEST_F(Save, WhichModesCanBeWrittenAndAsWhat) {
  struct Case {
    std::string mode;
    int channels;
    std::string saved_as;  // the mode the file decodes to, or the failure kind
  };
  const Case cases[] = {
      {"1", 1, "L"},
      {"L", 1, "L"},
      {"L", 2, "L"},  // grey with a tRNS colour: alpha dropped
      {"RGB", 3, "RGB"},
      {"RGB", 4, "RGB"},
      {"RGBA", 4, "RGB"},
      {"CMYK", 4, "CMYK"},
      {"P", 3, "UnsupportedFormat: cannot write mode P as JPEG: the picture has a colour palette"},
      {"P", 4, "UnsupportedFormat: cannot write mode P as JPEG: the picture has a colour palette"},
      {"LA", 2, "UnsupportedFormat: cannot write mode LA as JPEG: grey with alpha"},
      {"I;16", 1, "UnsupportedFormat: cannot write mode I;16 as JPEG: 16-bit grey"},
  };
  for (const Case& c : cases) {
    const Image p = noise(16, 8, c.channels, c.mode, 1);
    const std::string failure = kind_of([&] { save_jpeg(p, "out.jpg"); });
    if (c.saved_as.find(':') != std::string::npos) {
      EXPECT_EQ(failure, c.saved_as) << c.mode;
      continue;
    }
    ASSERT_EQ(failure, "") << c.mode;
    const Image back = decode_picture("out.jpg");
    EXPECT_EQ(back.mode, c.saved_as) << c.mode;
    EXPECT_EQ(back.width, 16);
    EXPECT_EQ(back.height, 8);
  }
}

TEST_F(Save, AnEmptyEdgeFails) {
  for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
    EXPECT_EQ(kind_of([&] { save_jpeg(new_rgba(w, h), "out.jpg"); }).substr(0, 12), "EncodeError:") << w << "x" << h;
    RgbaCanvas canvas(w, h);
    EXPECT_EQ(kind_of([&] { canvas.jpeg(); }).substr(0, 12), "EncodeError:") << w << "x" << h;
  }
}

TEST_F(Save, TheBytesAreAPlainQuality75Encode) {
  // Baseline, quality 75, a JFIF header and nothing else: exactly what libjpeg writes.
  const Image rgb = noise(37, 21, 3, "RGB", 2);
  EXPECT_EQ(encode_jpeg(rgb), reference_jpeg(rgb, JCS_RGB));
  const Image grey = noise(37, 21, 1, "L", 3);
  EXPECT_EQ(encode_jpeg(grey), reference_jpeg(grey, JCS_GRAYSCALE));
  Image rgba = noise(37, 21, 4, "RGBA", 4);
  EXPECT_EQ(encode_jpeg(rgba), reference_jpeg(rgba, JCS_EXT_RGBA));
  // Alpha is dropped, not blended: transparent pixels keep their colour.
  for (std::size_t i = 3; i < rgba.pixels.size(); i += 4) rgba.pixels[i] = 0;
  EXPECT_EQ(encode_jpeg(rgba), reference_jpeg(rgba, JCS_EXT_RGBA));
}

TEST_F(Save, CmykKeepsItsColours) {
  Image cmyk(16, 16, 4, "CMYK");
  for (std::size_t i = 0; i < cmyk.pixels.size(); i += 4) cmyk.pixels[i] = 200, cmyk.pixels[i + 3] = 30;
  save_jpeg(cmyk, "cmyk.jpg");
  const Image back = decode_picture("cmyk.jpg");
  ASSERT_EQ(back.mode, "CMYK");
  for (std::size_t i = 0; i < back.pixels.size(); ++i) ASSERT_NEAR(back.pixels[i], cmyk.pixels[i], 2) << i;
}

TEST_F(Save, TheFileIsEmptiedAndWrittenOrLeftAloneOnFailure) {
  test::write_file("out.jpg", std::string(100000, 'x'));
  const Image p = noise(8, 8, 3, "RGB", 5);
  save_jpeg(p, "out.jpg");
  const auto expected = encode_jpeg(p);
  EXPECT_EQ(test::read_file("out.jpg"), std::string(expected.begin(), expected.end()));

  test::write_file("keep.jpg", "old");
  EXPECT_NE(kind_of([&] { save_jpeg(noise(8, 8, 3, "P", 6), "keep.jpg"); }), "");
  EXPECT_EQ(test::read_file("keep.jpg"), "old");

  EXPECT_EQ(kind_of([&] { save_jpeg(p, "no-such-folder/out.jpg"); }).substr(0, 8), "IOError:");
}

TEST(Canvas, ItsJpegIsOneEncodeOfTheWholeCanvasWithRestartMarkers) {
  // Sizes with whole and partial blocks at the right and bottom, and block counts per row
  // with few divisors (86 = 2 x 43, 3, 1), so pieces of every width occur.
  const std::pair<int, int> sizes[] = {{1024, 768}, {1366, 70}, {37, 21}, {16, 16}, {5, 3}};
  std::mt19937 random(7);
  for (auto [w, h] : sizes) {
    RgbaCanvas canvas(w, h);
    EXPECT_EQ(std::vector<std::uint8_t>(canvas.jpeg().begin(), canvas.jpeg().end()),
              reference_jpeg(canvas.picture(), JCS_EXT_RGBA, canvas.restart_interval()))
        << w << "x" << h << " empty";
    for (int paste = 0; paste < 12; ++paste) {
      const Image picture = noise(1 + int(random() % 300), 1 + int(random() % 200), 4, "RGBA", random());
      canvas.paste(picture, int(random() % (w + 400)) - 300, int(random() % (h + 300)) - 300);
      if (paste % 3 == 2) continue;  // several pastes between saves as well
      const auto bytes = canvas.jpeg();
      ASSERT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                reference_jpeg(canvas.picture(), JCS_EXT_RGBA, canvas.restart_interval()))
          << w << "x" << h << " after paste " << paste;
    }
  }
}

TEST(Canvas, RestartIntervalsSpanUpTo256ColumnsAndNeverARowEnd) {
  EXPECT_EQ(RgbaCanvas(1024, 16).restart_interval(), 16u);
  EXPECT_EQ(RgbaCanvas(7680, 16).restart_interval(), 16u);
  EXPECT_EQ(RgbaCanvas(1366, 16).restart_interval(), 2u);        // 86 blocks a row
  EXPECT_EQ(RgbaCanvas(1920 + 16, 16).restart_interval(), 11u);  // 121 = 11 x 11
}

}  // namespace
}  // namespace vexilo::imaging
