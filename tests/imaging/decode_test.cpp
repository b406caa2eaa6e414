// Decoding every format and colour model into memory, and the files that must fail: missing,
// no picture, cut short, broken, or claiming a size no desktop could hold.
#include <gtest/gtest.h>

#include <cstdlib>

#include "imaging/codec.h"
#include "imaging/fixtures.h"
#include "imaging/picture.h"
#include "platform/failure.h"
#include "support/failure_of.h"
#include "support/fake_site.h"
#include "support/program_folder.h"

namespace vexilo::imaging {
namespace {

using test::failure_of;
using test::Samples;

struct Case {
  std::string name;
  std::string bytes;
  std::string mode;
  int channels;
  Samples pixels;  // the decoded samples, layout as given by channels
  int tolerance = 0;
};

Samples uniform(int pixels, Samples value) {
  Samples out;
  for (int i = 0; i < pixels; ++i) out.insert(out.end(), value.begin(), value.end());
  return out;
}

std::vector<Case> cases() {
  using test::png_bytes;
  using test::PngSpec;
  std::vector<Case> c;
  c.push_back({"png grey", png_bytes(test::png_spec(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 200})), "L", 1, {0, 200}});
  c.push_back(
      {"png bilevel", png_bytes(test::png_spec(3, 1, PNG_COLOR_TYPE_GRAY, 1, {0b10100000})), "1", 1, {255, 0, 255}});
  // 16-bit samples rounded to 8 bits: 0x1234 = 4660 -> 18.
  c.push_back({"png grey 16",
               png_bytes(test::png_spec(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xff, 0xff})),
               "I;16",
               1,
               {18, 255}});
  c.push_back(
      {"png grey alpha", png_bytes(test::png_spec(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {50, 60})), "LA", 2, {50, 60}});
  c.push_back({"png rgb", png_bytes(test::png_spec(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3})), "RGB", 3, {1, 2, 3}});
  c.push_back({"png rgb 16",
               png_bytes(test::png_spec(1, 1, PNG_COLOR_TYPE_RGB, 16, {0xff, 0xff, 0, 0, 0x12, 0x34})),
               "RGB",
               3,
               {255, 0, 18}});
  c.push_back(
      {"png rgba", png_bytes(test::png_spec(1, 1, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4})), "RGBA", 4, {1, 2, 3, 4}});
  {
    PngSpec s = test::png_spec(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1});
    s.palette = {{10, 20, 30}, {40, 50, 60}};
    s.trns = {0};
    c.push_back({"png palette with tRNS", png_bytes(s), "P", 4, {10, 20, 30, 0, 40, 50, 60, 255}});
  }
  {
    PngSpec s = test::png_spec(2, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x10});
    s.palette = {{1, 1, 1}, {2, 2, 2}};
    c.push_back({"png palette 4-bit", png_bytes(s), "P", 3, {2, 2, 2, 1, 1, 1}});
  }
  {
    PngSpec s = test::png_spec(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6});
    s.trns_colour.red = 4, s.trns_colour.green = 5, s.trns_colour.blue = 6;
    s.has_trns_colour = true;
    c.push_back({"png rgb with tRNS colour", png_bytes(s), "RGB", 4, {1, 2, 3, 255, 4, 5, 6, 0}});
  }
  {
    PngSpec s = test::png_spec(9, 9, PNG_COLOR_TYPE_GRAY, 8, {});
    for (int i = 0; i < 81; ++i) s.rows.push_back(std::uint8_t(i));
    s.interlaced = true;
    c.push_back({"png interlaced", png_bytes(s), "L", 1, s.rows});
  }
  c.push_back({"gif with transparent index",
               test::gif_bytes(2, 2, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {0, 1, 2, 1}, 1),
               "P",
               4,
               {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 0, 255, 0, 0}});
  {
    Samples indices{0, 1, 0, 1, 1, 0, 0, 1, 1};
    Samples rgb;
    for (auto i : indices) rgb.insert(rgb.end(), {std::uint8_t(i ? 9 : 200), 8, 7});
    c.push_back({"gif interlaced", test::gif_bytes(1, 9, {{200, 8, 7}, {9, 8, 7}}, indices, -1, true), "P", 3, rgb});
  }
  c.push_back({"bmp 24-bit",
               test::bmp_bytes(2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
               "RGB",
               3,
               {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
  c.push_back({"bmp 8-bit palette",
               test::bmp_bytes(2, 1, {1, 0}, {{10, 20, 30}, {40, 50, 60}}),
               "P",
               3,
               {40, 50, 60, 10, 20, 30}});
  c.push_back({"pbm", std::string("P4\n3 1\n") + char(0b01000000), "1", 1, {255, 0, 255}});
  c.push_back({"pgm", std::string("P5\n2 1\n255\n") + char(0) + char(77), "L", 1, {0, 77}});
  c.push_back({"pgm maxval 15", std::string("P5 2 1 15\n") + char(15) + char(7), "L", 1, {255, 119}});
  c.push_back({"pgm 16-bit", std::string("P5\n1 1\n65535\n") + char(0x12) + char(0x34), "I;16", 1, {18}});
  c.push_back({"ppm with comment",
               std::string("P6\n# made by hand\n1 1\n255\n") + char(9) + char(8) + char(7),
               "RGB",
               3,
               {9, 8, 7}});
  c.push_back(
      {"jpeg grey", test::jpeg_from(16, 16, 1, JCS_GRAYSCALE, uniform(256, {100})), "L", 1, uniform(256, {100}), 1});
  c.push_back({"jpeg rgb", test::jpeg_from(16, 16, 3, JCS_RGB, uniform(256, {200, 30, 60})), "RGB", 3,
               uniform(256, {200, 30, 60}), 3});
  // Adobe CMYK is stored inverted; in memory 0 means no ink.
  c.push_back({"jpeg cmyk", test::jpeg_from(16, 16, 4, JCS_CMYK, uniform(256, {255, 0, 0, 255})), "CMYK", 4,
               uniform(256, {0, 255, 255, 0}), 2});
  return c;
}

struct Decode : ::testing::Test {
  test::ProgramFolder folder;
};

void expect_samples(const Samples& got, const Samples& want, int tolerance, const std::string& name) {
  ASSERT_EQ(got.size(), want.size()) << name;
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_LE(std::abs(int(got[i]) - int(want[i])), tolerance) << name << " sample " << i;
}

TEST_F(Decode, EveryFormatAndColourModel) {
  for (const Case& c : cases()) {
    test::write_file("pic", c.bytes);
    const Image p = decode_picture("pic");
    EXPECT_EQ(p.mode, c.mode) << c.name;
    EXPECT_EQ(p.channels, c.channels) << c.name;
    expect_samples(p.pixels, c.pixels, c.tolerance, c.name);

    // The RGBA form, whichever way the codec gets there, is the conversion of the plain one.
    const Image rgba = decode_picture_rgba("pic");
    EXPECT_EQ(rgba.mode, "RGBA") << c.name;
    EXPECT_EQ(rgba.width, p.width) << c.name;
    expect_samples(rgba.pixels, to_rgba(p).pixels, 0, c.name + " as RGBA");
  }
}

TEST_F(Decode, CmykJpegBecomesRgbTheUsualWay) {
  test::write_file("pic.jpg", test::jpeg_from(16, 16, 4, JCS_CMYK, uniform(256, {255, 0, 0, 255})));
  const Image rgba = decode_picture_rgba("pic.jpg");
  expect_samples(rgba.pixels, uniform(256, {255, 0, 0, 255}), 2, "cmyk as rgba");
}

std::string kind_of(const std::string& path) {
  try {
    decode_picture_rgba(path);
  } catch (const Failure& e) {
    return e.kind();
  }
  return "";
}

std::string bmp_header(unsigned width, unsigned height) {
  std::string s = test::bmp_bytes(1, 1, {1, 2, 3});
  std::string header = s.substr(0, 54);
  header.replace(18, 4, std::string{char(width), char(width >> 8), char(width >> 16), char(width >> 24)});
  header.replace(22, 4, std::string{char(height), char(height >> 8), char(height >> 16), char(height >> 24)});
  return header;
}

TEST_F(Decode, FilesThatFail) {
  const std::string jpeg = test::jpeg_bytes(256, 256);
  const std::string png = test::png_bytes(test::png_spec(64, 64, PNG_COLOR_TYPE_GRAY, 8, Samples(64 * 64, 7)));
  Samples indices(64 * 64);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = std::uint8_t(i * 7 % 251);
  std::vector<std::array<std::uint8_t, 3>> palette(256, {1, 2, 3});
  const std::string gif = test::gif_bytes(64, 64, palette, indices);
  const std::string bmp = test::bmp_bytes(8, 8, Samples(8 * 8 * 3, 5));
  const std::string ppm = "P6\n8 8\n255\n" + std::string(8 * 8 * 3, 'x');
  struct Bad {
    std::string name;
    std::string bytes;
    std::string kind;
    bool header_opens;  // the header alone still reads: the failure comes with the data
  };
  const Bad bad[] = {
      {"text", "just some text", "UnsupportedFormat", false},
      {"empty", "", "UnsupportedFormat", false},
      {"jpeg cut short", jpeg.substr(0, jpeg.size() * 8 / 10), "DecodeError", true},
      {"png cut short", png.substr(0, png.size() - 30), "DecodeError", true},
      {"gif cut short", gif.substr(0, gif.size() / 2), "DecodeError", true},
      {"bmp cut short", bmp.substr(0, bmp.size() - 10), "DecodeError", true},
      {"ppm cut short", ppm.substr(0, ppm.size() - 1), "DecodeError", true},
      {"over 20000 a side", bmp_header(25000, 10), "PictureTooLarge", true},
      {"over 100 megapixels", bmp_header(12000, 9000), "PictureTooLarge", true},
  };
  for (const Bad& b : bad) {
    test::write_file("bad", b.bytes);
    EXPECT_EQ(kind_of("bad"), b.kind) << b.name;
    EXPECT_EQ(open_picture("bad").has_value(), b.header_opens) << b.name;
  }
  EXPECT_EQ(kind_of("missing.jpg"), "IOError");
  EXPECT_EQ(kind_of("pics"), "IOError");  // a folder
}

// The palette is what lies between the headers and the pixel data; a picture whose palette
// lacks a colour its header declares or a pixel uses is broken, and one whose palette lacks
// only colours no pixel uses still decodes.
TEST_F(Decode, ABmpPaletteMustHoldEveryColourItsPixelsUse) {
  using Palette = std::vector<std::array<std::uint8_t, 3>>;
  const Palette three{{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  auto bmp = [](int width, int bits, Palette palette, unsigned colours_used, std::string rows) {
    test::BmpSpec spec;
    spec.width = width, spec.bits = bits, spec.palette = std::move(palette), spec.colours_used = colours_used;
    spec.rows = std::move(rows);
    return spec;
  };
  struct Bad {
    std::string name;
    std::string bytes;
  };
  const Bad bad[] = {
      {"1-bit, one colour, a pixel of the second", test::bmp_using_a_missing_colour()},
      {"1-bit header alone, pixel data at offset 0", test::bmp_header_with_data_at_zero()},
      {"1-bit, one colour where the header declares two",
       test::bmp_bytes(bmp(1, 1, {{10, 20, 30}}, 0, std::string("\0\0\0\0", 4)))},
      {"4-bit, three colours, a pixel of the sixth",
       test::bmp_bytes(bmp(2, 4, three, 3, std::string("\x25\0\0\0", 4)))},
      {"8-bit, three colours, a pixel of the fourth",
       test::bmp_bytes(bmp(3, 8, three, 3, std::string("\x00\x03\x02\0", 4)))},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    test::write_file("bad.bmp", b.bytes);
    EXPECT_TRUE(open_picture("bad.bmp").has_value());
    EXPECT_EQ(failure_of([] { decode_picture("bad.bmp"); }).rfind("DecodeError, BMP ", 0), 0u);
    EXPECT_EQ(failure_of([] { decode_picture_rgba("bad.bmp"); }).rfind("DecodeError, BMP ", 0), 0u);
  }

  struct Good {
    std::string name;
    test::BmpSpec spec;
    Samples rgb;
  };
  // Padding bits and nibbles past the last pixel are no pixels.
  const Good good[] = {
      {"1-bit, one colour, used alone",
       bmp(3, 1, {{10, 20, 30}}, 1, std::string("\x1f\xff\xff\xff", 4)),
       {10, 20, 30, 10, 20, 30, 10, 20, 30}},
      {"4-bit, three colours, all used",
       bmp(3, 4, three, 3, std::string("\x21\x0f\0\0", 4)),
       {70, 80, 90, 40, 50, 60, 10, 20, 30}},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(g.name);
    test::write_file("good.bmp", test::bmp_bytes(g.spec));
    EXPECT_EQ(decode_picture("good.bmp").pixels, g.rgb);
  }
}

// RLE8, RLE4 and OS/2 1.x palette pictures show the colours their codes and pixels name, the
// last four of an OS/2 palette included; what no RLE code writes takes colour 0. Rows stored
// top-down come out in the same order.
TEST_F(Decode, PaletteBmpsDecodeAsEncodersWriteThem) {
  struct Good {
    std::string name;
    test::BmpSpec spec;
    std::vector<int> indices;  // top row first
  };
  test::BmpSpec top_down;
  top_down.width = 3, top_down.height = -2, top_down.palette = test::distinct_palette(4), top_down.colours_used = 4;
  top_down.rows = test::bytes_of({0, 1, 2, 0, 3, 2, 1, 0});
  const Good good[] = {
      {"RLE8", test::rle8_bmp(), {4, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 5, 5, 0, 0, 0, 0, 1, 1, 1, 2, 3, 4}},
      {"RLE4", test::rle4_bmp(), {0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 1, 2, 1, 2, 3, 4, 5}},
      {"RLE8 with runs into the rows' padding", test::rle8_bmp_into_padding(), {2, 2, 2, 2, 2, 1, 1, 1, 1, 1}},
      {"OS/2 1-bit", test::os2_bmp(1), {1, 0, 1, 0, 1, 0, 1, 0, 1, 0}},
      {"OS/2 4-bit", test::os2_bmp(4), {12, 13, 14, 15, 0, 0, 1, 15, 14, 13}},
      {"OS/2 8-bit", test::os2_bmp(8), {252, 253, 254, 255, 0, 0, 1, 255, 254, 253}},
      {"8-bit top-down", top_down, {0, 1, 2, 3, 2, 1}},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(g.name);
    Samples rgb, rgba;
    for (int index : g.indices) {
      const auto& c = g.spec.palette.at(std::size_t(index));
      rgb.insert(rgb.end(), c.begin(), c.end());
      rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
    }
    test::write_file("good.bmp", test::bmp_bytes(g.spec));
    const Image picture = decode_picture("good.bmp");
    EXPECT_EQ(picture.mode, "P");
    EXPECT_EQ(picture.width, g.spec.width);
    EXPECT_EQ(picture.height, std::abs(g.spec.height));
    EXPECT_EQ(picture.pixels, rgb);
    EXPECT_EQ(decode_picture_rgba("good.bmp").pixels, rgba);
  }
}

// Each broken stream beside the sound one it differs from: a run, an absolute run, a delta or
// an end of line one step past the row (as stored, in whole 32-bit words) or the picture, a
// stream cut short (without an end of bitmap, before its last row is coded), a colour past the
// palette, and RLE stored top-down, which has no meaning.
TEST_F(Decode, RleStreamsPastTheirPictureOrCutShortAreBroken) {
  struct Stream {
    std::string name;
    unsigned compression;  // 1 RLE8, 2 RLE4
    std::string codes;     // of a 4 x 2 picture of two colours, unless told otherwise
    bool sound;
    int height = 2;
    int width = 4;
  };
  using test::bytes_of;
  const Stream streams[] = {
      {"a run that fills its row", 1, bytes_of({4, 1, 0, 1}), true},
      {"a run past its row", 1, bytes_of({5, 1, 0, 1}), false},
      {"a run on into the next row", 1, bytes_of({3, 1, 2, 1, 0, 1}), false},
      {"a run into the padding of a row of three", 1, bytes_of({4, 1, 0, 1}), true, 2, 3},
      {"a run past the padding of a row of three", 1, bytes_of({5, 1, 0, 1}), false, 2, 3},
      {"RLE4, a run that fills its row and its padding", 2, bytes_of({8, 0x11, 0, 1}), true},
      {"RLE4, a run past its row", 2, bytes_of({9, 0x11, 0, 1}), false},
      {"runs on every row", 1, bytes_of({4, 1, 0, 0, 4, 1, 0, 1}), true},
      {"a run past the last row", 1, bytes_of({4, 1, 0, 0, 4, 1, 0, 0, 1, 1, 0, 1}), false},
      {"ends of line to past the last row", 1, bytes_of({0, 0, 0, 0, 0, 1}), true},
      {"an end of line past the last row", 1, bytes_of({0, 0, 0, 0, 0, 0, 0, 1}), false},
      {"a delta to the right edge", 1, bytes_of({0, 2, 4, 1, 0, 1}), true},
      {"a delta past the right edge", 1, bytes_of({0, 2, 5, 0, 0, 1}), false},
      {"a delta to past the last row", 1, bytes_of({0, 2, 0, 2, 0, 1}), true},
      {"a delta past the last row", 1, bytes_of({0, 2, 0, 3, 0, 1}), false},
      {"a delta cut short", 1, bytes_of({0, 2, 1}), false},
      {"an absolute run with its padding", 1, bytes_of({0, 3, 1, 0, 1, 0, 0, 1}), true},
      {"an absolute run without its padding", 1, bytes_of({0, 3, 1, 0, 1}), false},
      {"an absolute run cut short", 1, bytes_of({0, 4, 1, 0, 1}), false},
      {"an absolute run past its row", 1, bytes_of({0, 5, 1, 0, 1, 0, 1, 0, 0, 1}), false},
      {"RLE4, an absolute run of odd length", 2, bytes_of({0, 3, 0x10, 0x10, 0, 1}), true},
      {"RLE4, an absolute run cut short", 2, bytes_of({0, 4, 0x10}), false},
      {"a run of a colour past the palette", 1, bytes_of({1, 2, 0, 1}), false},
      {"RLE4, an absolute run of a colour past the palette", 2, bytes_of({0, 3, 0x12, 0x10, 0, 1}), false},
      {"a code cut short", 1, bytes_of({4, 1, 0}), false},
      {"no end of bitmap, the last row not coded", 1, bytes_of({4, 1, 0, 0}), false},
      {"no end of bitmap, the last row a pixel short", 1, bytes_of({4, 1, 0, 0, 3, 1}), false},
      {"no end of bitmap after the last row's pixels", 1, bytes_of({4, 1, 0, 0, 4, 1}), true},
      {"no end of bitmap after the last end of line", 1, bytes_of({4, 1, 0, 0, 4, 1, 0, 0}), true},
      {"RLE4, no end of bitmap after the last end of line", 2, bytes_of({4, 0x11, 0, 0, 4, 0x11, 0, 0}), true},
      {"stored top-down", 1, bytes_of({0, 1}), false, -2},
  };
  for (const Stream& s : streams) {
    SCOPED_TRACE(s.name);
    test::write_file("rle.bmp",
                     test::bmp_bytes(test::rle_bmp(s.width, s.height, s.compression == 1 ? 8 : 4, 2, s.codes)));
    ASSERT_TRUE(open_picture("rle.bmp").has_value());
    for (bool rgba : {false, true}) {
      const std::string failure =
          failure_of([rgba] { rgba ? decode_picture_rgba("rle.bmp") : decode_picture("rle.bmp"); });
      if (s.sound)
        EXPECT_EQ(failure, "");
      else
        EXPECT_EQ(failure.rfind("DecodeError, BMP ", 0), 0u) << failure;
    }
  }
}

// BMPs that other readers show: every header size, pixel data wherever the header puts them,
// masks in and after the headers, RLE without its end of bitmap. The header opens with the
// mode the picture decodes to, and both decodes give the pixels the file holds.
TEST_F(Decode, BmpsShowWhatOtherReadersShow) {
  for (const test::ShownBmp& b : test::bmps_other_readers_show()) {
    SCOPED_TRACE(b.name);
    test::write_file("shown.bmp", test::bmp_bytes(b.spec));
    const auto info = open_picture("shown.bmp");
    EXPECT_EQ(info ? info->mode : "no picture", b.mode);
    Samples plain;
    for (std::size_t at = 0; at < b.rgba.size(); ++at)
      if (b.mode == "RGBA" || at % 4 != 3) plain.push_back(b.rgba[at]);
    for (bool rgba : {false, true}) {
      Image picture;
      EXPECT_EQ(failure_of([&] { picture = rgba ? decode_picture_rgba("shown.bmp") : decode_picture("shown.bmp"); }),
                "");
      EXPECT_EQ(picture.mode, rgba ? "RGBA" : b.mode);
      EXPECT_EQ(picture.pixels, rgba ? b.rgba : plain);
    }
  }
}

// Pixel data that start inside the headers (the masks after a 40-byte header among them) or
// run past the file's end, bit fields that leave a colour without bits or give all three the
// same, and 2-bit pixels stay broken pictures, whose header alone still opens.
TEST_F(Decode, BrokenDirectColourBmpsStayRefused) {
  using test::direct_bmp;
  const std::string rows24 = test::bgr_rows(test::four_colours, 2, 2, 24);
  const std::string words16 = test::pixel_words({1, 2, 3, 4}, 2);
  struct Bad {
    std::string name;
    test::BmpSpec spec;
  };
  std::vector<Bad> bad = {
      {"24 bits, pixel offset inside the header", direct_bmp(40, 24, 0, {}, rows24)},
      {"16 bits, pixel offset inside the masks after the header",
       direct_bmp(40, 16, 3, {0xf800, 0x7e0, 0x1f}, words16)},
      {"32 bits, pixel offset on the alpha mask after the header",
       direct_bmp(40, 32, 6, {0xff0000, 0xff00, 0xff, 0xff000000}, rows24 + rows24)},
      {"24 bits, pixel offset past the file's end", direct_bmp(40, 24, 0, {}, rows24)},
      {"24 bits after a gap, the last row cut short", direct_bmp(40, 24, 0, {}, rows24.substr(0, rows24.size() - 1))},
      {"16 bits, a colour mask of no bits", direct_bmp(40, 16, 3, {0x7c00, 0, 0x1f}, words16)},
      {"16 bits, one mask for all three colours", direct_bmp(40, 16, 3, {0x7c00, 0x7c00, 0x7c00}, words16)},
      {"2 bits a pixel", direct_bmp(40, 2, 0, {}, test::bytes_of({0x1b, 0, 0, 0, 0xe4, 0, 0, 0}))},
  };
  bad[0].spec.data_offset = 50;
  bad[1].spec.data_offset = 60;
  bad[2].spec.data_offset = 66;
  bad[3].spec.data_offset = 54 + 17;
  bad[4].spec.gap = std::string(16, '\0');
  bad[7].spec.palette = test::distinct_palette(4);
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    test::write_file("bad.bmp", test::bmp_bytes(b.spec));
    EXPECT_TRUE(open_picture("bad.bmp").has_value());
    for (bool rgba : {false, true}) {
      const std::string failure =
          failure_of([rgba] { rgba ? decode_picture_rgba("bad.bmp") : decode_picture("bad.bmp"); });
      EXPECT_EQ(failure.rfind("DecodeError, BMP ", 0), 0u) << failure;
    }
  }
}

// However many scans the encoder wrote, up to the bound; one more is a broken picture, in the
// collage's decode and in the download's alike.
TEST_F(Decode, AProgressiveJpegWithMoreScansThanEncodersWriteIsBroken) {
  const std::string too_many = "DecodeError, JPEG: more than " + std::to_string(max_jpeg_scans) + " scans";
  struct Case {
    int components;
    J_COLOR_SPACE space;
    int scans;
    std::string failure;
  };
  const Case cases[] = {
      {3, JCS_RGB, max_jpeg_scans, ""},
      {3, JCS_RGB, max_jpeg_scans + 1, too_many},
      {1, JCS_GRAYSCALE, max_jpeg_scans + 1, too_many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.components) + " components, " + std::to_string(c.scans) + " scans");
    test::JpegSpec spec(9, 6, c.components, c.space);
    spec.progressive = true;
    spec.scans = c.scans;
    test::write_file("scans.jpg", test::encode_jpeg(spec, Samples(9 * 6 * 4, 99).data()));
    ASSERT_TRUE(open_picture("scans.jpg").has_value());
    const PictureFile file = read_picture_file("scans.jpg");
    EXPECT_EQ(failure_of([] { decode_picture("scans.jpg"); }), c.failure);
    EXPECT_EQ(failure_of([] { decode_picture_rgba("scans.jpg"); }), c.failure);
    for (const bool rgba : {false, true})
      EXPECT_EQ(failure_of([&] { decode_resized(file, "scans.jpg", 4, 3, rgba); }), c.failure);
  }
}

TEST_F(Decode, TheWholeJpegDecodesBeforeItsCutOffTail) {
  // Only the final end marker is missing: every pixel is there, but the decoder is still told
  // the file ended early, so it fails like any file cut short.
  const std::string jpeg = test::jpeg_bytes(32, 32);
  test::write_file("nearly.jpg", jpeg.substr(0, jpeg.size() - 2));
  EXPECT_EQ(kind_of("nearly.jpg"), "DecodeError");
  test::write_file("whole.jpg", jpeg);
  EXPECT_EQ(kind_of("whole.jpg"), "");
}

}  // namespace
}  // namespace vexilo::imaging
