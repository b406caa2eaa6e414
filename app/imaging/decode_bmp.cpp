// BMP decoding. Palette pictures (1, 4 and 8 bits; plain, RLE8 or RLE4; Windows or OS/2 1.x
// headers) are decoded here: stb_image reads no RLE and starts an OS/2 palette four entries
// late. The others (16, 24 and 32 bits, bit fields) go through stb_image.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include <stb_image.h>

#include "imaging/decoders.h"

namespace vexilo::imaging::detail {
namespace {

constexpr std::uint32_t rgb = 0, rle8 = 1, rle4 = 2, bitfields = 3, alpha_bitfields = 6;

std::uint32_t u16le(Bytes b, std::size_t at) { return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8; }
std::uint32_t u32le(Bytes b, std::size_t at) { return u16le(b, at) | u16le(b, at + 2) << 16; }

struct BmpHeader {
  std::uint64_t data_offset, headers_end;
  std::uint32_t bits, compression;
  bool os2, top_down;
};

// The output picture of a palette BMP, written by palette index at (x, row) with row counted
// as the file stores it.
class PaletteCanvas {
 public:
  PaletteCanvas(Bytes file, const BmpHeader& h, const PictureInfo& info, bool rgba) : top_down_(h.top_down) {
    const std::uint64_t entry = h.os2 ? 3 : 4;
    if (h.data_offset < h.headers_end) decode_error("BMP pixel data start inside its headers");
    if (h.data_offset > file.size()) decode_error("BMP picture data cut short");
    // The palette is what lies between the headers and the pixel data; it must hold every
    // colour the header declares (all 2^bits for OS/2) and every colour a pixel uses.
    const std::uint64_t held = (h.data_offset - h.headers_end) / entry;
    const std::uint64_t used = h.os2 ? 0 : u32le(file, 46);
    const std::uint64_t declared = used ? used : std::uint64_t(1) << h.bits;
    if (held < declared)
      decode_error("BMP palette holds " + std::to_string(held) + " colours, its header declares " +
                   std::to_string(declared));
    colours_ = unsigned(std::min<std::uint64_t>(held, std::uint64_t(1) << h.bits));
    for (unsigned i = 0; i < colours_; ++i) {
      const std::uint8_t* bgr = file.data() + h.headers_end + i * entry;
      palette_[i] = {bgr[2], bgr[1], bgr[0], 255};
    }
    out_ = Image(info.width, info.height, rgba ? 4 : 3, rgba ? "RGBA" : info.mode);
  }

  // Every pixel the colour of index 0: what RLE data leave unwritten.
  void fill_with_first_colour() {
    const std::size_t channels = std::size_t(out_.channels);
    for (std::size_t at = 0; at < out_.pixels.size(); at += channels)
      std::memcpy(out_.pixels.data() + at, palette_[0].data(), channels);
  }

  void put(int x, int row, unsigned index) {
    if (index >= colours_)
      decode_error("BMP pixel of colour " + std::to_string(index) + " beyond its palette of " +
                   std::to_string(colours_));
    const int y = top_down_ ? row : out_.height - 1 - row;
    std::memcpy(out_.row(y) + std::size_t(x) * std::size_t(out_.channels), palette_[index].data(),
                std::size_t(out_.channels));
  }

  int width() const { return out_.width; }
  int height() const { return out_.height; }
  Image take() { return std::move(out_); }

 private:
  Image out_;
  bool top_down_;
  unsigned colours_ = 0;
  std::array<std::array<std::uint8_t, 4>, 256> palette_{};
};

// The palette index of pixel x of a row of 1-, 4- or 8-bit pixels.
unsigned palette_index(const std::uint8_t* row, int x, std::uint32_t bits) {
  if (bits == 8) return row[x];
  if (bits == 4) return (row[x >> 1] >> (x & 1 ? 0 : 4)) & 15u;
  return (row[x >> 3] >> (7 - (x & 7))) & 1u;
}

// Rows of whole 32-bit words.
std::uint64_t row_bytes(std::uint32_t bits, int width) {
  return (std::uint64_t(bits) * std::uint64_t(width) + 31) / 32 * 4;
}

// Checked before anything is allocated for the picture.
void check_rows_in_file(Bytes file, const BmpHeader& h, const PictureInfo& info) {
  if (file.size() < h.data_offset + row_bytes(h.bits, info.width) * std::uint64_t(info.height))
    decode_error("BMP picture data cut short");
}

void decode_plain_rows(Bytes file, const BmpHeader& h, PaletteCanvas& canvas) {
  const std::uint64_t stride = row_bytes(h.bits, canvas.width());
  for (int row = 0; row < canvas.height(); ++row) {
    const std::uint8_t* in = file.data() + h.data_offset + stride * std::uint64_t(row);
    for (int x = 0; x < canvas.width(); ++x) canvas.put(x, row, palette_index(in, x, h.bits));
  }
}

// RLE8 and RLE4: pairs of a count and a value (count pixels of the value, two alternating
// nibbles in RLE4), or an escape 0 followed by 0 (end of line), 1 (end of bitmap), 2 and two
// bytes (a move right and up) or n >= 3 (n pixels as they are, padded to a 16-bit boundary).
// Rows are stored bottom up. A row holds as many pixels as a stored row of whole 32-bit words:
// encoders write that padding too (ImageMagick does for a width that is no multiple of four),
// and what stands there is not shown. Some encoders leave out the end of bitmap: data that end
// once every row is coded (ended, or its pixels all written) are whole.
void decode_rle(Bytes file, const BmpHeader& h, PaletteCanvas& canvas) {
  if (h.top_down) decode_error("BMP RLE picture stored top-down");
  const bool four = h.compression == rle4;
  const std::uint64_t width = std::uint64_t(canvas.width()), height = std::uint64_t(canvas.height());
  const std::uint64_t row_pixels = row_bytes(h.bits, canvas.width()) * 8 / h.bits;
  std::uint64_t at = h.data_offset, x = 0, row = 0;
  canvas.fill_with_first_colour();
  auto room_for = [&](std::uint64_t pixels) {
    if (row >= height) decode_error("BMP RLE run past the last row");
    if (pixels > row_pixels - x) decode_error("BMP RLE run past the end of its row");
  };
  auto paint = [&](unsigned i, unsigned index) {
    if (x + i < width) canvas.put(int(x + i), int(row), index);
  };
  for (;;) {
    if (at == file.size() && (row >= height || (row + 1 == height && x >= width))) return;
    if (file.size() - at < 2) decode_error("BMP RLE data cut short");
    const unsigned count = file[at], value = file[at + 1];
    at += 2;
    if (count > 0) {
      room_for(count);
      for (unsigned i = 0; i < count; ++i) paint(i, four ? (i & 1 ? value & 15u : value >> 4) : value);
      x += count;
    } else if (value == 0) {
      if (row >= height) decode_error("BMP RLE end of line past the last row");
      x = 0, ++row;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (file.size() - at < 2) decode_error("BMP RLE data cut short");
      x += file[at], row += file[at + 1];
      at += 2;
      if (x > row_pixels || row > height) decode_error("BMP RLE delta past the picture");
    } else {
      const std::uint64_t bytes = four ? (value + 1) / 2 : value;
      if (file.size() - at < bytes + (bytes & 1)) decode_error("BMP RLE absolute run cut short");
      room_for(value);
      const std::uint8_t* in = file.data() + at;
      for (unsigned i = 0; i < value; ++i) paint(i, four ? (i & 1 ? in[i / 2] & 15u : in[i / 2] >> 4) : in[i]);
      x += value;
      at += bytes + (bytes & 1);
    }
  }
}

// stb_image reads zeros past the end of a file instead of failing, so the size of the pixel
// rows is checked against the file here first.
Image decode_with_stb(Bytes file, const PictureInfo& info, const BmpHeader& h, bool rgba) {
  if (h.compression != rgb && h.compression != bitfields && h.compression != alpha_bitfields)
    decode_error("BMP compression " + std::to_string(h.compression) + " is not supported");
  check_rows_in_file(file, h, info);
  if (file.size() > 0x7fffffffu) decode_error("BMP file too long");
  if (h.data_offset < h.headers_end) decode_error("BMP pixel data start inside its headers");

  const int wanted = rgba || info.mode == "RGBA" ? 4 : 3;
  int w = 0, hgt = 0, n = 0;
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(file.data(), int(file.size()), &w, &hgt, &n, wanted), &stbi_image_free);
  if (!pixels) decode_error(std::string("BMP picture data broken: ") + stbi_failure_reason());
  if (w != info.width || hgt != info.height) decode_error("BMP size differs from its header");
  Image out(w, hgt, wanted, rgba ? "RGBA" : info.mode);
  std::memcpy(out.pixels.data(), pixels.get(), out.pixels.size());
  return out;
}

}  // namespace

Image decode_bmp(Bytes file, const PictureInfo& info, bool rgba) {
  if (file.size() < 30) decode_error("BMP header cut short");
  BmpHeader h{};
  h.data_offset = u32le(file, 10);
  const std::uint32_t header_size = u32le(file, 14);
  h.headers_end = 14 + std::uint64_t(header_size);
  h.os2 = header_size == 12;
  if (h.os2) {
    h.bits = u16le(file, 24);
  } else {
    // Every header but OS/2's holds the fields up to the number of colours used, at 46.
    if (header_size < 40 || file.size() < h.headers_end) decode_error("BMP header cut short");
    h.top_down = std::int32_t(u32le(file, 22)) < 0;
    h.bits = u16le(file, 28);
    h.compression = u32le(file, 30);
  }
  if (h.bits != 1 && h.bits != 4 && h.bits != 8) return decode_with_stb(file, info, h, rgba);

  const bool rle = (h.compression == rle8 && h.bits == 8) || (h.compression == rle4 && h.bits == 4);
  if (h.compression != rgb && !rle)
    decode_error("BMP compression " + std::to_string(h.compression) + " is not supported");
  if (!rle) check_rows_in_file(file, h, info);
  // RLE data may be far smaller than the picture, which the size bound of the header limits.
  PaletteCanvas canvas(file, h, info, rgba);
  if (rle)
    decode_rle(file, h, canvas);
  else
    decode_plain_rows(file, h, canvas);
  return canvas.take();
}

}  // namespace vexilo::imaging::detail
