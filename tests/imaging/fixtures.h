// Small picture files of every kind the decoders read, made in the test with the format's own
// library (libpng, giflib, libjpeg) or byte by byte (BMP, PNM).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/jpeg_fixture.h"

namespace vexilo::test {

using Samples = std::vector<std::uint8_t>;

struct PngSpec {
  int width = 1, height = 1;
  int colour_type = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  Samples rows;  // packed as PNG stores them (16-bit samples high byte first)
  std::vector<std::array<std::uint8_t, 3>> palette;
  Samples trns;                // palette alphas
  png_color_16 trns_colour{};  // grey or RGB transparent colour
  bool has_trns_colour = false;
  bool interlaced = false;
};

inline PngSpec png_spec(int width, int height, int colour_type, int depth, Samples rows) {
  PngSpec s;
  s.width = width, s.height = height, s.colour_type = colour_type, s.depth = depth, s.rows = std::move(rows);
  return s;
}

inline std::string png_bytes(const PngSpec& spec) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng write failed");
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.depth, spec.colour_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (auto& c : spec.palette) palette.push_back({c[0], c[1], c[2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  if (!spec.trns.empty() || spec.has_trns_colour) {
    png_color_16 colour = spec.trns_colour;
    png_set_tRNS(png, info, spec.trns.empty() ? nullptr : const_cast<png_bytep>(spec.trns.data()),
                 int(spec.trns.size()), spec.has_trns_colour ? &colour : nullptr);
  }
  png_write_info(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  std::vector<png_bytep> rows;
  for (int y = 0; y < spec.height; ++y) rows.push_back(const_cast<png_bytep>(spec.rows.data() + row_bytes * y));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A GIF whose only frame covers the screen; transparent: the index to make transparent, or -1.
inline std::string gif_bytes(int width, int height, const std::vector<std::array<std::uint8_t, 3>>& palette,
                             const Samples& indices, int transparent = -1, bool interlaced = false) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &out,
      [](GifFileType* g, const GifByteType* data, int n) {
        static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(data), std::size_t(n));
        return n;
      },
      &error);
  int size = 2;
  while (size < int(palette.size())) size *= 2;
  std::vector<GifColorType> colours(std::size_t(size), GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < palette.size(); ++i) colours[i] = {palette[i][0], palette[i][1], palette[i][2]};
  ColorMapObject* map = GifMakeMapObject(size, colours.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  if (transparent >= 0) {
    GifByteType block[4] = {1, 0, 0, GifByteType(transparent)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
  }
  EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr);
  auto line = [&](int y) {
    EGifPutLine(gif, const_cast<GifPixelType*>(indices.data() + std::size_t(y) * std::size_t(width)), width);
  };
  if (interlaced) {
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < height; y += step[pass]) line(y);
  } else {
    for (int y = 0; y < height; ++y) line(y);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

inline void put16(std::string& s, unsigned v) { s += char(v & 0xff), s += char(v >> 8 & 0xff); }
inline void put32(std::string& s, unsigned v) { put16(s, v & 0xffff), put16(s, v >> 16); }

// A bottom-up BMP with a 40-byte header: 24-bit rows of RGB, or 8-bit indices with a palette.
inline std::string bmp_bytes(int width, int height, const Samples& pixels,
                             const std::vector<std::array<std::uint8_t, 3>>& palette = {}) {
  const int bits = palette.empty() ? 24 : 8;
  const unsigned row_bytes = unsigned((bits * width + 31) / 32 * 4);
  const unsigned palette_bytes = unsigned(palette.size() * 4);
  std::string s = "BM";
  put32(s, 54 + palette_bytes + row_bytes * unsigned(height));
  put32(s, 0);
  put32(s, 54 + palette_bytes);
  put32(s, 40), put32(s, unsigned(width)), put32(s, unsigned(height));
  put16(s, 1), put16(s, unsigned(bits)), put32(s, 0), put32(s, row_bytes * unsigned(height));
  put32(s, 2835), put32(s, 2835), put32(s, unsigned(palette.size())), put32(s, 0);
  for (auto& c : palette) s += char(c[2]), s += char(c[1]), s += char(c[0]), s += char(0);
  for (int y = height - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      if (bits == 8) {
        row += char(pixels[std::size_t(y * width + x)]);
      } else {
        const std::uint8_t* p = &pixels[std::size_t(y * width + x) * 3];
        row += char(p[2]), row += char(p[1]), row += char(p[0]);
      }
    }
    row.resize(row_bytes, '\0');
    s += row;
  }
  return s;
}

// A BMP of 1-, 4- or 8-bit palette indices, with the 40-byte header or the 12-byte OS/2 one,
// for the cases where palette and header need not agree.
struct PaletteBmp {
  int width = 1, height = 1, bits = 8;  // a negative height: rows stored top-down
  std::vector<std::array<std::uint8_t, 3>> palette;
  unsigned colours_used = 0;  // what the 40-byte header declares; 0: 2 to the power of bits
  std::string rows;           // the pixel data as stored, padding included, bottom row first unless top-down
  bool os2 = false;
  long long data_offset = -1;  // where the header says the pixel data start; -1: right after the palette
  unsigned compression = 0;    // 1 RLE8, 2 RLE4: rows hold the RLE codes
};

inline std::string bmp_bytes(const PaletteBmp& spec) {
  const unsigned header = spec.os2 ? 12 : 40, entry = spec.os2 ? 3 : 4;
  const unsigned after_palette = 14 + header + unsigned(spec.palette.size()) * entry;
  std::string s = "BM";
  put32(s, after_palette + unsigned(spec.rows.size()));
  put32(s, 0);
  put32(s, spec.data_offset < 0 ? after_palette : unsigned(spec.data_offset));
  put32(s, header);
  if (spec.os2) {
    put16(s, unsigned(spec.width)), put16(s, unsigned(spec.height)), put16(s, 1), put16(s, unsigned(spec.bits));
  } else {
    put32(s, unsigned(spec.width)), put32(s, unsigned(spec.height)), put16(s, 1), put16(s, unsigned(spec.bits));
    put32(s, spec.compression), put32(s, unsigned(spec.rows.size())), put32(s, 2835), put32(s, 2835);
    put32(s, spec.colours_used);
    put32(s, 0);
  }
  for (auto& c : spec.palette) {
    s += char(c[2]), s += char(c[1]), s += char(c[0]);
    if (!spec.os2) s += char(0);
  }
  return s + spec.rows;
}

// Two BMPs stb_image once decoded to whatever its stack held: a 1-bit picture with one palette
// entry whose pixel takes index 1 (data at 58), and the 54-byte header of a 1-bit picture whose
// data start at 0.
inline std::string bmp_using_a_missing_colour() {
  PaletteBmp spec;
  spec.bits = 1;
  spec.palette = {{10, 20, 30}};
  spec.colours_used = 1;
  spec.rows = std::string("\x80\0\0\0", 4);
  return bmp_bytes(spec);
}

inline std::string bmp_header_with_data_at_zero() {
  PaletteBmp spec;
  spec.bits = 1;
  spec.data_offset = 0;
  return bmp_bytes(spec);
}

// Colour i of a palette of n, all different: (i, 255 - i, 7 * i).
inline std::vector<std::array<std::uint8_t, 3>> distinct_palette(unsigned n) {
  std::vector<std::array<std::uint8_t, 3>> palette;
  for (unsigned i = 0; i < n; ++i) palette.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(7 * i)});
  return palette;
}

// Bytes as written, one number each.
inline std::string bytes_of(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += char(v);
  return s;
}

// An RLE8 (bits 8) or RLE4 (bits 4) picture of `colours` distinct colours, all declared, whose
// data are `codes`.
inline PaletteBmp rle_bmp(int width, int height, int bits, unsigned colours, std::string codes) {
  PaletteBmp spec;
  spec.width = width, spec.height = height, spec.bits = bits, spec.compression = bits == 8 ? 1 : 2;
  spec.palette = distinct_palette(colours);
  spec.colours_used = colours;
  spec.rows = std::move(codes);
  return spec;
}

// A 6 x 4 RLE8 picture of every code: runs, an absolute run of odd length and its padding,
// ends of line, a delta and the end of bitmap. What it shows, top row first, as palette
// indices (0 where no code wrote):
//   4 0 0 0 0 0 / 0 0 0 2 2 2 / 5 5 0 0 0 0 / 1 1 1 2 3 4
inline PaletteBmp rle8_bmp() {
  return rle_bmp(6, 4, 8, 6, bytes_of({3, 1, 0, 3, 2, 3, 4, 0, 0, 0,  // bottom row
                                       2, 5, 0, 2, 1, 1,              // second row, then a move to (3, 2)
                                       3, 2, 0, 0,                    // third row
                                       1, 4, 0, 1}));                 // top row
}

// A 5 x 2 RLE8 picture whose runs fill each row's padding as well, as ImageMagick writes a
// width that is no multiple of four. It shows, top row first: 2 2 2 2 2 / 1 1 1 1 1
inline PaletteBmp rle8_bmp_into_padding() {
  return rle_bmp(5, 2, 8, 3,
                 bytes_of({8, 1, 0, 0,           // bottom row, three pixels of padding included
                           5, 2, 3, 0, 0, 1}));  // top row, then its padding
}

// A 7 x 3 RLE4 picture: a run of two alternating colours, absolute runs of odd length (one
// padded), a delta and the end of bitmap. It shows, top row first:
//   0 0 1 2 3 4 5 / 0 0 0 0 0 0 0 / 1 2 1 2 3 4 5
inline PaletteBmp rle4_bmp() {
  return rle_bmp(7, 3, 4, 6, bytes_of({0x04, 0x12, 0,    3,    0x34, 0x50, 0, 0,  // bottom row
                                       0,    2,    2,    1,                       // the middle row skipped, to (2, 2)
                                       0,    5,    0x12, 0x34, 0x50, 0,    0, 1}));  // top row
}

// A 5 x 2 OS/2 1.x picture of 1, 4 or 8 bits with its whole palette, whose pixels use its
// first and last colours. It shows, top row first, as indices with n = 2 to the power of bits:
//   1-bit: 1 0 1 0 1 / 0 1 0 1 0; else: n-4 n-3 n-2 n-1 0 / 0 1 n-1 n-2 n-3
inline PaletteBmp os2_bmp(int bits) {
  PaletteBmp spec;
  spec.os2 = true, spec.width = 5, spec.height = 2, spec.bits = bits;
  spec.palette = distinct_palette(1u << bits);
  if (bits == 1) spec.rows = bytes_of({0x50, 0, 0, 0, 0xa8, 0, 0, 0});
  if (bits == 4) spec.rows = bytes_of({0x01, 0xfe, 0xd0, 0, 0xcd, 0xef, 0x00, 0});
  if (bits == 8) spec.rows = bytes_of({0, 1, 255, 254, 253, 0, 0, 0, 252, 253, 254, 255, 0, 0, 0, 0});
  return spec;
}

// A progressive RGB JPEG of scans scans (JpegSpec::scans), of some grey.
inline std::string progressive_jpeg(int width, int height, int scans) {
  JpegSpec spec(width, height);
  spec.progressive = true;
  spec.scans = scans;
  return encode_jpeg(spec, Samples(std::size_t(width) * std::size_t(height) * 3, 120).data());
}

// A JPEG from raw samples (1 grey, 3 RGB or 4 CMYK components as given, no inversion).
inline std::string jpeg_from(int width, int height, int components, J_COLOR_SPACE space, const Samples& samples,
                             int quality = 100) {
  JpegSpec spec(width, height, components, space);
  spec.quality = quality;
  return test::encode_jpeg(spec, samples.data());
}

}  // namespace vexilo::test
