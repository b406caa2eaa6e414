// Opening pictures by their headers: every format and colour model, headers cut short or
// lying about their size, and files that are no picture at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

// libjpeg needs size_t and FILE declared first.
#include <jpeglib.h>

#include "imaging/picture.h"
#include "support/fake_site.h"
#include "support/jpeg_fixture.h"
#include "support/program_folder.h"

namespace vexilo::imaging {
namespace {

// Two bytes, low one first; bits above the sixteenth are dropped, so 0x10203 gives "\x03\x02".
std::string le16(std::uint32_t v) { return {char(v & 0xff), char(v >> 8 & 0xff)}; }
// Low half first, so 0x01020304 gives "\x04\x03\x02\x01".
std::string le32(std::uint32_t v) { return le16(v & 0xffff) + le16(v >> 16); }
// Big-endian, the order PNG uses for chunk lengths, sizes and checksums.
std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16 & 0xff), char(v >> 8 & 0xff), char(v & 0xff)}; }

// The reflected CRC-32 that PNG stores behind each chunk: start from all ones, shift one bit at a
// time, fold in polynomial 0xedb88320 whenever the low bit was set, and invert at the end.
std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (char c : bytes) {
    crc ^= std::uint8_t(c);
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
  }
  return ~crc;
}

// A PNG signature and its IHDR chunk: the whole header, and no picture data behind it.
std::string png(std::uint32_t width, std::uint32_t height, int depth, int colour, bool good_crc = true) {
  // Chunk type plus its 13 data bytes: width and height (4 each), depth, colour type, then
  // compression, filter and interlace, all zero.
  std::string chunk = "IHDR" + be32(width) + be32(height) + char(depth) + char(colour) + std::string(3, '\0');
  // 8-byte signature, length 13, the 17 bytes of type and data, and their CRC, 33 bytes in all. A
  // bad checksum differs from the right one in its lowest bit only. Cutting at 24 bytes (8 + 4 + 4
  // + 8) ends right behind the height.
  return "\x89PNG\r\n\x1a\n" + be32(13) + chunk + be32(crc32(chunk) ^ (good_crc ? 0 : 1));
}

std::string gif(std::uint32_t width, std::uint32_t height) {
  // Signature, little-endian screen width and height, then the packed byte 0x80 (global colour
  // table flag), background index and aspect ratio, 13 bytes. The explicit length keeps the NULs a
  // plain char pointer would stop at. A cut at 12 bytes drops only the aspect byte.
  return "GIF89a" + le16(width) + le16(height) + std::string("\x80\0\0", 3);
}

// The 14-byte file header: "BM", then file size, reserved field and pixel data offset, all zero.
std::string bmp_file_header() { return "BM" + le32(0) + le32(0) + le32(0); }

std::string bmp_core(std::uint32_t width, std::uint32_t height, int bits) {
  // The 12-byte OS/2 core header: its size, then 16-bit width and height, one plane and the bit
  // count.
  return bmp_file_header() + le32(12) + le16(width) + le16(height) + le16(1) + le16(bits);
}

// A Windows info header of header_size bytes; masks, when given, follow a 40-byte header and
// fill their places in a longer one.
std::string bmp_info(std::uint32_t header_size, std::int32_t width, std::int32_t height, int bits,
                     std::uint32_t compression = 0, std::vector<std::uint32_t> masks = {}) {
  // 4 + 4 + 4 + 2 + 2 + 4 + 20 = 40 bytes. A negative height is written as its two's complement,
  // as top-down files store it. With header_size 16 or 15 all 40 bytes are still written; only the
  // declared size changes, so the compression field at offset 16 lies past the declared end.
  std::string h = le32(header_size) + le32(std::uint32_t(width)) + le32(std::uint32_t(height)) + le16(1) + le16(bits) +
                  le32(compression) + std::string(20, '\0');
  for (std::uint32_t m : masks) h += le32(m);
  // Only pads with zeros up to a longer header size; it never shortens.
  if (h.size() < header_size) h.resize(header_size, '\0');
  return bmp_file_header() + h;
}

// A tiny JPEG of the given colour space as stored in the file.
std::string jpeg(J_COLOR_SPACE stored) {
  bool grey = stored == JCS_GRAYSCALE;
  bool four = stored == JCS_CMYK || stored == JCS_YCCK;
  // One component for grey, four for CMYK and YCCK, three otherwise.
  int components = grey ? 1 : four ? 4 : 3;
  // A 5 x 3 picture whose every sample is 90.
  std::vector<unsigned char> samples(5 * 3 * std::size_t(components), 90);
  test::JpegSpec spec(5, 3, components, grey ? JCS_GRAYSCALE : four ? JCS_CMYK : JCS_RGB);
  spec.stored = stored;
  return test::encode_jpeg(spec, samples.data());
}

// The JPEG cut a few bytes into its scan data (after) or just before its scan header.
std::string jpeg_cut_at_scan(const std::string& bytes, bool after) {
  // The start-of-scan marker FF DA; each input here holds one.
  std::size_t sos = bytes.find("\xFF\xDA");
  // The big-endian length behind the marker counts its own two bytes and the scan header, but not
  // the marker.
  std::size_t length = std::size_t(std::uint8_t(bytes[sos + 2])) << 8 | std::uint8_t(bytes[sos + 3]);
  // sos + 2 + length is the first byte of scan data, so "after" keeps four bytes of it; otherwise
  // the cut falls right before the marker.
  return bytes.substr(0, after ? sos + 2 + length + 4 : sos);
}

// What open_picture must report, with mode strings such as "L", "I;16", "P" or "1".
struct Expected {
  PictureFormat format;
  int width, height;
  std::string mode;
};

// An empty expected means open_picture must return nothing for these bytes.
struct Case {
  std::string name;
  std::string bytes;
  std::optional<Expected> expected;
};

using F = PictureFormat;

std::vector<Case> cases() {
  // One 64 x 48 JPEG, shared by the whole case and both of its cuts.
  const std::string rgb_jpeg = test::jpeg_bytes(64, 48);
  // A PNG may be 70000 wide, but 100000 x 100000 is refused in every format; a GIF's 65535 x 65535
  // is refused as well.
  return {
      // JPEG: libjpeg reads the markers up to the scan.
      {"jpeg rgb", rgb_jpeg, Expected{F::JPEG, 64, 48, "RGB"}},
      {"jpeg stored as rgb", jpeg(JCS_RGB), Expected{F::JPEG, 5, 3, "RGB"}},
      {"jpeg grey", jpeg(JCS_GRAYSCALE), Expected{F::JPEG, 5, 3, "L"}},
      {"jpeg cmyk", jpeg(JCS_CMYK), Expected{F::JPEG, 5, 3, "CMYK"}},
      {"jpeg ycck", jpeg(JCS_YCCK), Expected{F::JPEG, 5, 3, "CMYK"}},
      {"jpeg cut after its scan header", jpeg_cut_at_scan(rgb_jpeg, true), Expected{F::JPEG, 64, 48, "RGB"}},
      {"jpeg cut before its scan", jpeg_cut_at_scan(rgb_jpeg, false), std::nullopt},
      {"jpeg start marker only", "\xFF\xD8\xFF", std::nullopt},

      // PNG: the IHDR chunk alone, as if cut short right behind it.
      {"png bilevel", png(7, 5, 1, 0), Expected{F::PNG, 7, 5, "1"}},
      {"png grey 4", png(7, 5, 4, 0), Expected{F::PNG, 7, 5, "L"}},
      {"png grey 8", png(7, 5, 8, 0), Expected{F::PNG, 7, 5, "L"}},
      {"png grey 16", png(7, 5, 16, 0), Expected{F::PNG, 7, 5, "I;16"}},
      {"png rgb", png(7, 5, 8, 2), Expected{F::PNG, 7, 5, "RGB"}},
      {"png rgb 16", png(7, 5, 16, 2), Expected{F::PNG, 7, 5, "RGB"}},
      {"png palette", png(7, 5, 4, 3), Expected{F::PNG, 7, 5, "P"}},
      {"png grey alpha", png(7, 5, 8, 4), Expected{F::PNG, 7, 5, "LA"}},
      {"png rgba", png(7, 5, 8, 6), Expected{F::PNG, 7, 5, "RGBA"}},
      {"png rgba 16", png(70000, 2, 16, 6), Expected{F::PNG, 70000, 2, "RGBA"}},
      {"png rgb of depth 4", png(7, 5, 4, 2), std::nullopt},
      {"png palette of depth 16", png(7, 5, 16, 3), std::nullopt},
      {"png colour type 5", png(7, 5, 8, 5), std::nullopt},
      {"png bad checksum", png(7, 5, 8, 2, false), std::nullopt},
      {"png width 0", png(0, 5, 8, 2), std::nullopt},
      {"png width beyond 2^31", png(0x80000000u, 1, 8, 2), std::nullopt},
      {"png of absurd size", png(100000, 100000, 8, 2), std::nullopt},
      {"png cut inside IHDR", png(7, 5, 8, 2).substr(0, 24), std::nullopt},

      // GIF: the logical screen.
      {"gif", gif(320, 200), Expected{F::GIF, 320, 200, "P"}},
      {"gif87a", "GIF87a" + gif(3, 2).substr(6), Expected{F::GIF, 3, 2, "P"}},
      {"gif height 0", gif(320, 0), std::nullopt},
      {"gif of absurd size", gif(65535, 65535), std::nullopt},
      {"gif cut inside its screen", gif(320, 200).substr(0, 12), std::nullopt},

      // BMP: OS/2 core and Windows info headers, nothing behind them.
      {"bmp os2 24", bmp_core(9, 4, 24), Expected{F::BMP, 9, 4, "RGB"}},
      {"bmp os2 8", bmp_core(9, 4, 8), Expected{F::BMP, 9, 4, "P"}},
      {"bmp os2 width 0", bmp_core(0, 4, 24), std::nullopt},
      {"bmp 24", bmp_info(40, 9, 4, 24), Expected{F::BMP, 9, 4, "RGB"}},
      {"bmp 24 top-down", bmp_info(40, 9, -4, 24), Expected{F::BMP, 9, 4, "RGB"}},
      {"bmp 16", bmp_info(40, 9, 4, 16), Expected{F::BMP, 9, 4, "RGB"}},
      {"bmp 1", bmp_info(40, 9, 4, 1), Expected{F::BMP, 9, 4, "P"}},
      {"bmp 8 rle", bmp_info(40, 9, 4, 8, 1), Expected{F::BMP, 9, 4, "P"}},
      {"bmp 32", bmp_info(40, 9, 4, 32), Expected{F::BMP, 9, 4, "RGBA"}},
      {"bmp 32 fields without alpha", bmp_info(40, 9, 4, 32, 3, {0xff0000, 0xff00, 0xff}),
       Expected{F::BMP, 9, 4, "RGB"}},
      {"bmp v5 32 fields with alpha", bmp_info(124, 9, 4, 32, 3, {0xff0000, 0xff00, 0xff, 0xff000000}),
       Expected{F::BMP, 9, 4, "RGBA"}},
      {"bmp fields cut before the masks", bmp_info(40, 9, 4, 32, 3), std::nullopt},
      {"bmp height 0", bmp_info(40, 9, 0, 24), std::nullopt},
      {"bmp negative width", bmp_info(40, -9, 4, 24), std::nullopt},
      {"bmp lowest height", bmp_info(40, 9, INT32_MIN, 24), std::nullopt},
      {"bmp of absurd size", bmp_info(40, 100000, 100000, 24), std::nullopt},
      {"bmp holding a jpeg", bmp_info(40, 9, 4, 24, 4), std::nullopt},
      {"bmp rle8 of 24 bits", bmp_info(40, 9, 4, 24, 1), std::nullopt},
      {"bmp bit count 7", bmp_info(40, 9, 4, 7), std::nullopt},
      {"bmp header size below the OS/2 2.x ones", bmp_info(15, 9, 4, 24), std::nullopt},
      {"bmp header size above the OS/2 2.x ones", bmp_info(65, 9, 4, 24), std::nullopt},
      {"bmp os2 2.x, 16 bytes, compression past its end", bmp_info(16, 9, 4, 24, 4), Expected{F::BMP, 9, 4, "RGB"}},
      {"bmp os2 2.x 64 bytes, huffman", bmp_info(64, 9, 4, 1, 3), std::nullopt},
      {"bmp v5 16 fields with alpha", bmp_info(124, 9, 4, 16, 3, {0x7c00, 0x3e0, 0x1f, 0x8000}),
       Expected{F::BMP, 9, 4, "RGBA"}},
      {"bmp 16 alpha fields after a v1 header", bmp_info(40, 9, 4, 16, 6, {0x7c00, 0x3e0, 0x1f, 0x8000}),
       Expected{F::BMP, 9, 4, "RGBA"}},
      {"bmp alpha fields cut before the alpha mask", bmp_info(40, 9, 4, 16, 6, {0x7c00, 0x3e0, 0x1f}), std::nullopt},
      {"bmp cut inside its header", bmp_info(40, 9, 4, 24).substr(0, 40), std::nullopt},

      // Raw PNM, with comments between the fields.
      {"pbm", "P4\n# made by hand\n3 2\n", Expected{F::PBM, 3, 2, "1"}},
      {"pgm", "P5 3 2 255\n", Expected{F::PGM, 3, 2, "L"}},
      {"pgm 16", "P5\n3\t2\n65535\n", Expected{F::PGM, 3, 2, "I;16"}},
      {"ppm", "P6#first\n3 #second\n# third\n2\n255", Expected{F::PPM, 3, 2, "RGB"}},
      {"ppm 16", "P6 3 2 1000\n", Expected{F::PPM, 3, 2, "RGB"}},
      {"ppm with its data", "P6 1 1 255\n\x01\x02\x03", Expected{F::PPM, 1, 1, "RGB"}},
      {"plain ppm", "P3 3 2 255\n0 0 0", std::nullopt},
      {"ppm maxval 0", "P6 3 2 0\n", std::nullopt},
      {"ppm maxval beyond 16 bits", "P6 3 2 65536\n", std::nullopt},
      {"ppm width 0", "P6 0 2 255\n", std::nullopt},
      {"ppm without maxval", "P6 3 2", std::nullopt},
      {"ppm letter in a field", "P6 3 2x 255\n", std::nullopt},
      {"ppm field beyond int", "P6 99999999999 2 255\n", std::nullopt},
      {"ppm of absurd size", "P6 100000 100000 255\n", std::nullopt},
      {"ppm magic run into a field", "P63 2 255\n", std::nullopt},

      // No picture.
      {"html page", "<html><body>Not found</body></html>", std::nullopt},
      {"empty file", "", std::nullopt},
  };
}

// Every case is written over the same file, so each open sees only that case's bytes.
TEST(OpenPicture, TellsFormatSizeAndModeFromTheHeader) {
  test::ProgramFolder folder(false);
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    test::write_file("file", c.bytes);
    auto info = open_picture("file");
    // ASSERT ends the test at the first mismatch; going on would read c.expected when it is empty.
    ASSERT_EQ(info.has_value(), c.expected.has_value());
    // Refused cases have no fields to compare.
    if (!info) continue;
    EXPECT_EQ(info->format, c.expected->format);
    EXPECT_EQ(info->width, c.expected->width);
    EXPECT_EQ(info->height, c.expected->height);
    EXPECT_EQ(info->mode, c.expected->mode);
  }
}

TEST(OpenPicture, AMissingFileOrAFolderIsNoPicture) {
  test::ProgramFolder folder;
  // A path that names nothing gives no picture rather than a failure.
  EXPECT_FALSE(open_picture("no such file.jpg"));
  EXPECT_FALSE(open_picture("pics"));
}

TEST(OpenPicture, AJpegWhoseSegmentsOutgrowTheFirstRead) {
  // Segments before the frame header longer than any fixed header buffer.
  std::string picture = test::jpeg_bytes(16, 8);
  // 65533 comment bytes plus the two length bytes give length 0xFFFF, the largest a segment can
  // declare.
  std::string comment(65533, 'c');
  // FF FE opens a comment segment; FF FF is its length.
  std::string segment = std::string("\xFF\xFE") + char(0xff) + char(0xff) + comment;
  test::ProgramFolder folder(false);
  // Both segments go right behind the two-byte start marker, so the frame header begins more than
  // 131074 bytes in.
  test::write_file("big.jpg", picture.substr(0, 2) + segment + segment + picture.substr(2));
  auto info = open_picture("big.jpg");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 16);
  EXPECT_EQ(info->height, 8);
}

}  // namespace
}  // namespace vexilo::imaging
