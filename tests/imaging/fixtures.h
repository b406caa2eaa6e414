// Small picture files of every kind the decoders read, made in the test with the format's own
// library (libpng, giflib, libjpeg) or byte by byte (BMP, PNM).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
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

// A BMP of any depth and header, for the cases where palette, masks, header and pixel data
// need not agree.
struct BmpSpec {
  int width = 1, height = 1, bits = 8;  // a negative height: rows stored top-down
  // 12: OS/2 1.x (16-bit edges, 3-byte palette colours); 16 to 64: OS/2 2.x, cut after 16 bytes
  // or past the 40 of Windows; 40, 52, 56, 108, 124: Windows.
  unsigned header_size = 40;
  unsigned compression = 0;  // 1 RLE8, 2 RLE4: rows hold the RLE codes; 3 bit fields, 6 with alpha
  // Written from offset 54 on: inside the header as far as it reaches, then after it.
  std::vector<std::uint32_t> masks;
  std::vector<std::array<std::uint8_t, 3>> palette;
  unsigned colours_used = 0;   // what the header declares; 0: 2 to the power of bits
  std::string gap;             // between the palette and the pixel data
  std::string rows;            // the pixel data as stored, padding included, bottom row first unless top-down
  long long data_offset = -1;  // where the header says the pixel data start; -1: right after the gap
};

inline std::string bmp_bytes(const BmpSpec& spec) {
  std::string info;
  if (spec.header_size == 12) {
    put32(info, 12), put16(info, unsigned(spec.width)), put16(info, unsigned(spec.height));
    put16(info, 1), put16(info, unsigned(spec.bits));
  } else {
    put32(info, spec.header_size), put32(info, unsigned(spec.width)), put32(info, unsigned(spec.height));
    put16(info, 1), put16(info, unsigned(spec.bits)), put32(info, spec.compression);
    put32(info, unsigned(spec.rows.size())), put32(info, 2835), put32(info, 2835);
    put32(info, spec.colours_used), put32(info, 0);
    for (std::uint32_t m : spec.masks) put32(info, m);
  }
  // The header is cut or filled to its size; masks past a 40-byte header follow it.
  const std::size_t kept = std::max<std::size_t>(spec.header_size, spec.header_size == 12 ? 12 : 40);
  std::string headers = info.substr(0, spec.header_size);
  headers.resize(spec.header_size, '\0');
  if (info.size() > kept) headers += info.substr(kept);
  for (auto& c : spec.palette) {
    headers += char(c[2]), headers += char(c[1]), headers += char(c[0]);
    if (spec.header_size != 12) headers += char(0);
  }
  headers += spec.gap;
  std::string s = "BM";
  put32(s, 14 + unsigned(headers.size() + spec.rows.size()));
  put32(s, 0);
  put32(s, spec.data_offset < 0 ? 14 + unsigned(headers.size()) : unsigned(spec.data_offset));
  return s + headers + spec.rows;
}

// Two BMPs stb_image once decoded to whatever its stack held: a 1-bit picture with one palette
// entry whose pixel takes index 1 (data at 58), and the 54-byte header of a 1-bit picture whose
// data start at 0.
inline std::string bmp_using_a_missing_colour() {
  BmpSpec spec;
  spec.bits = 1;
  spec.palette = {{10, 20, 30}};
  spec.colours_used = 1;
  spec.rows = std::string("\x80\0\0\0", 4);
  return bmp_bytes(spec);
}

inline std::string bmp_header_with_data_at_zero() {
  BmpSpec spec;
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
inline BmpSpec rle_bmp(int width, int height, int bits, unsigned colours, std::string codes) {
  BmpSpec spec;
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
inline BmpSpec rle8_bmp() {
  return rle_bmp(6, 4, 8, 6, bytes_of({3, 1, 0, 3, 2, 3, 4, 0, 0, 0,  // bottom row
                                       2, 5, 0, 2, 1, 1,              // second row, then a move to (3, 2)
                                       3, 2, 0, 0,                    // third row
                                       1, 4, 0, 1}));                 // top row
}

// A 5 x 2 RLE8 picture whose runs fill each row's padding as well, as ImageMagick writes a
// width that is no multiple of four. It shows, top row first: 2 2 2 2 2 / 1 1 1 1 1
inline BmpSpec rle8_bmp_into_padding() {
  return rle_bmp(5, 2, 8, 3,
                 bytes_of({8, 1, 0, 0,           // bottom row, three pixels of padding included
                           5, 2, 3, 0, 0, 1}));  // top row, then its padding
}

// A 7 x 3 RLE4 picture: a run of two alternating colours, absolute runs of odd length (one
// padded), a delta and the end of bitmap. It shows, top row first:
//   0 0 1 2 3 4 5 / 0 0 0 0 0 0 0 / 1 2 1 2 3 4 5
inline BmpSpec rle4_bmp() {
  return rle_bmp(7, 3, 4, 6, bytes_of({0x04, 0x12, 0,    3,    0x34, 0x50, 0, 0,  // bottom row
                                       0,    2,    2,    1,                       // the middle row skipped, to (2, 2)
                                       0,    5,    0x12, 0x34, 0x50, 0,    0, 1}));  // top row
}

// A 5 x 2 OS/2 1.x picture of 1, 4 or 8 bits with its whole palette, whose pixels use its
// first and last colours. It shows, top row first, as indices with n = 2 to the power of bits:
//   1-bit: 1 0 1 0 1 / 0 1 0 1 0; else: n-4 n-3 n-2 n-1 0 / 0 1 n-1 n-2 n-3
inline BmpSpec os2_bmp(int bits) {
  BmpSpec spec;
  spec.header_size = 12, spec.width = 5, spec.height = 2, spec.bits = bits;
  spec.palette = distinct_palette(1u << bits);
  if (bits == 1) spec.rows = bytes_of({0x50, 0, 0, 0, 0xa8, 0, 0, 0});
  if (bits == 4) spec.rows = bytes_of({0x01, 0xfe, 0xd0, 0, 0xcd, 0xef, 0x00, 0});
  if (bits == 8) spec.rows = bytes_of({0, 1, 255, 254, 253, 0, 0, 0, 252, 253, 254, 255, 0, 0, 0, 0});
  return spec;
}

// 2 x 2 pixels of 8-bit RGBA samples, top row first, whose alphas differ.
inline const Samples four_colours = {200, 100, 50, 255, 1, 2, 3, 128, 255, 0, 128, 0, 7, 77, 177, 64};

// RGBA samples with every alpha made `alpha`.
inline Samples with_alpha(Samples rgba, std::uint8_t alpha) {
  for (std::size_t at = 3; at < rgba.size(); at += 4) rgba[at] = alpha;
  return rgba;
}

// RGBA samples, top row first, as BMP rows of B, G, R (24 bits) or B, G, R, A (32 bits), in
// whole 32-bit words, bottom row first unless height is negative.
inline std::string bgr_rows(const Samples& rgba, int width, int height, int bits) {
  std::string rows;
  const int h = std::abs(height);
  for (int i = 0; i < h; ++i) {
    const std::uint8_t* p = &rgba[std::size_t(height < 0 ? i : h - 1 - i) * std::size_t(width) * 4];
    std::string row;
    for (int x = 0; x < width; ++x, p += 4) {
      row += char(p[2]), row += char(p[1]), row += char(p[0]);
      if (bits == 32) row += char(p[3]);
    }
    row.resize((row.size() + 3) / 4 * 4, '\0');
    rows += row;
  }
  return rows;
}

// Little-endian pixel values of `bytes` bytes each, as stored.
inline std::string pixel_words(std::initializer_list<std::uint32_t> words, int bytes) {
  std::string s;
  for (std::uint32_t w : words) bytes == 2 ? put16(s, w) : put32(s, w);
  return s;
}

// The RGBA samples of palette indices.
inline Samples palette_rgba(const std::vector<std::array<std::uint8_t, 3>>& palette,
                            std::initializer_list<int> indices) {
  Samples rgba;
  for (int i : indices)
    rgba.insert(rgba.end(), {palette[std::size_t(i)][0], palette[std::size_t(i)][1], palette[std::size_t(i)][2], 255});
  return rgba;
}

// A 2 x 2 BMP of a header of header_size bytes, without palette or gap.
inline BmpSpec direct_bmp(unsigned header_size, int bits, unsigned compression, std::vector<std::uint32_t> masks,
                          std::string rows) {
  BmpSpec spec;
  spec.width = 2, spec.height = 2, spec.bits = bits, spec.header_size = header_size;
  spec.compression = compression, spec.masks = std::move(masks), spec.rows = std::move(rows);
  return spec;
}

// A BMP other readers show, and what it shows: its mode and its pixels as RGBA, top row first.
struct ShownBmp {
  std::string name;
  BmpSpec spec;
  std::string mode;
  Samples rgba;
};

// Every header size, pixel data after a colour table or a gap, masks in and after the headers
// and of other widths than 8 (fewer bits repeated to fill 8, more cut to their top 8), alpha in
// 16 and 32 bits, and RLE without its end of bitmap; all 2 x 2 pixels.
inline std::vector<ShownBmp> bmps_other_readers_show() {
  const Samples opaque = with_alpha(four_colours, 255);
  const std::string rows24 = bgr_rows(four_colours, 2, 2, 24), rows32 = bgr_rows(four_colours, 2, 2, 32);
  const std::vector<std::uint32_t> bgra = {0xff0000, 0xff00, 0xff, 0xff000000};
  // 16-bit words, bottom row first, and what they show as 1-5-5-5 and as 5-5-5 without alpha.
  const std::string argb1555 = pixel_words({0x801f, 0x4070, 0xfc00, 0x03e0}, 2);
  const Samples shown1555 = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 132, 24, 132, 0};

  std::vector<ShownBmp> c;
  c.push_back({"OS/2 1.x 12-byte header, 24 bits", direct_bmp(12, 24, 0, {}, rows24), "RGB", opaque});
  c.push_back({"OS/2 2.x 16-byte header, 24 bits", direct_bmp(16, 24, 0, {}, rows24), "RGB", opaque});
  {
    BmpSpec spec = direct_bmp(16, 1, 0, {}, bytes_of({0x80, 0, 0, 0, 0x40, 0, 0, 0}));
    spec.palette = {{200, 100, 50}, {1, 2, 3}};
    c.push_back(
        {"OS/2 2.x 16-byte header, 1 bit, colours of 4 bytes", spec, "P", palette_rgba(spec.palette, {0, 1, 1, 0})});
  }
  c.push_back({"OS/2 2.x 64-byte header, 24 bits", direct_bmp(64, 24, 0, {}, rows24), "RGB", opaque});
  {
    BmpSpec spec = direct_bmp(40, 24, 0, {}, rows24);
    spec.palette = {{9, 9, 9}, {8, 8, 8}}, spec.colours_used = 2;
    c.push_back({"24 bits after a colour table", spec, "RGB", opaque});
    spec.palette = {}, spec.colours_used = 0, spec.gap = std::string(2, '\x55');
    c.push_back({"24 bits after a gap of 2 bytes", spec, "RGB", opaque});
    spec.gap = std::string(16, '\x55');
    c.push_back({"24 bits after a gap of 16 bytes", spec, "RGB", opaque});
    spec.gap = {}, spec.height = -2, spec.rows = bgr_rows(four_colours, 2, -2, 24);
    c.push_back({"24 bits stored top-down", spec, "RGB", opaque});
  }
  c.push_back(
      {"32 bits, fields and a fourth mask after a 40-byte header", direct_bmp(40, 32, 3, bgra, rows32), "RGB", opaque});
  c.push_back(
      {"32 bits, alpha fields after a 40-byte header", direct_bmp(40, 32, 6, bgra, rows32), "RGBA", four_colours});
  c.push_back({"32 bits without fields, alpha as stored", direct_bmp(40, 32, 0, {}, rows32), "RGBA", four_colours});
  c.push_back({"32 bits without fields, alpha 0 everywhere: opaque",
               direct_bmp(40, 32, 0, {}, bgr_rows(with_alpha(four_colours, 0), 2, 2, 32)), "RGBA", opaque});
  c.push_back({"16 bits without fields: 5-5-5, the top bit no alpha", direct_bmp(40, 16, 0, {}, argb1555), "RGB",
               with_alpha(shown1555, 255)});
  c.push_back(
      {"32 bits of 10-bit fields",
       direct_bmp(40, 32, 3, {0x3ff00000, 0xffc00, 0x3ff}, pixel_words({0x200, 0x1ff80003, 0x3ff00000, 0xffc00}, 4)),
       "RGB",
       {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 128, 255, 127, 128, 0, 255}});
  c.push_back({"52-byte header, 24 bits", direct_bmp(52, 24, 0, {}, rows24), "RGB", opaque});
  c.push_back({"52-byte header, 32 bits of fields without alpha",
               direct_bmp(52, 32, 3, {0xff0000, 0xff00, 0xff}, rows32), "RGB", opaque});
  c.push_back({"56-byte header, 16 bits of 5-6-5 fields",
               direct_bmp(56, 16, 3, {0xf800, 0x7e0, 0x1f, 0}, pixel_words({0x001f, 0x8410, 0xf800, 0x07e0}, 2)),
               "RGB",
               {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 132, 130, 132, 255}});
  c.push_back({"56-byte header, 32 bits of ARGB fields", direct_bmp(56, 32, 3, bgra, rows32), "RGBA", four_colours});
  c.push_back({"108-byte header, 16 bits of 4-4-4-4 ARGB fields",
               direct_bmp(108, 16, 3, {0xf00, 0xf0, 0xf, 0xf000}, pixel_words({0x000f, 0x4888, 0xff00, 0x80f0}, 2)),
               "RGBA",
               {255, 0, 0, 255, 0, 255, 0, 136, 0, 0, 255, 0, 136, 136, 136, 68}});
  c.push_back({"124-byte header, 16 bits of 1-5-5-5 ARGB fields",
               direct_bmp(124, 16, 3, {0x7c00, 0x3e0, 0x1f, 0x8000}, argb1555), "RGBA", shown1555});
  {
    BmpSpec spec = rle_bmp(2, 2, 8, 2, bytes_of({2, 1, 0, 0, 2, 0, 0, 0}));
    c.push_back({"RLE8, every row ended, no end of bitmap", spec, "P", palette_rgba(spec.palette, {0, 0, 1, 1})});
    spec.rows = bytes_of({2, 1, 0, 0, 2, 0});
    c.push_back({"RLE8, the last row's pixels, no end of bitmap", spec, "P", palette_rgba(spec.palette, {0, 0, 1, 1})});
    spec = rle_bmp(2, 2, 4, 2, bytes_of({2, 0x10, 0, 0, 2, 0x01, 0, 0}));
    c.push_back({"RLE4, every row ended, no end of bitmap", spec, "P", palette_rgba(spec.palette, {0, 1, 1, 0})});
  }
  return c;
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
