// The headers of a BMP file: the file header, then an OS/2 1.x core header (12 bytes), an
// OS/2 2.x header (16 to 64 bytes, cut after any field) or a Windows info header (40, 52, 56,
// 108 or 124 bytes). Opening and decoding read them with this one reader, so that both see
// the same size, pixel offset, masks and mode.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexilo::imaging::detail {

struct BmpHeader {
  long long width, height;  // height made positive
  bool top_down;
  std::uint32_t bits;
  std::uint32_t compression;   // 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha
  std::uint64_t data_offset;   // where the file header puts the pixel data
  std::uint64_t headers_end;   // past the headers and the masks after them: where a palette starts
  unsigned palette_entry;      // bytes of one palette colour: 3 after an OS/2 1.x header, else 4
  std::uint32_t colours_used;  // as declared; 0: 2 to the power of bits
  // Red, green, blue and alpha of a 16- or 32-bit pixel, the defaults where the file has none.
  std::array<std::uint32_t, 4> masks;
  // 32 bits without bit fields: an alpha of 0 in every pixel means an opaque picture.
  bool all_clear_means_opaque;
  std::string mode;  // "P", "RGB", or "RGBA" where the alpha mask is not 0
};

// None when the headers are cut short or of unknown size, or name planes, bits or a compression
// that is not read here (embedded JPEG and PNG, OS/2 Huffman and RLE24 among them). Width and
// height are as stored, the height made positive: their bounds are for the caller to check.
std::optional<BmpHeader> read_bmp_header(std::string_view file);

}  // namespace vexilo::imaging::detail
