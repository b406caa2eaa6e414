// BMP decoding, every depth in our own code: palette pictures (1, 4 and 8 bits; plain, RLE8 or
// RLE4) and 16-, 24- and 32-bit pixels of any bit fields, read from the pixel offset of the
// headers as opening reads them. Not stb_image: it refuses pixel data that do not follow the
// headers directly, 52- and 64-byte headers and RLE, and starts an OS/2 1.x palette four
// entries late.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "imaging/bmp_header.h"
#include "imaging/decoders.h"

namespace vexilo::imaging::detail {
namespace {

constexpr std::uint32_t rle4 = 2;

// Rows of whole 32-bit words.
std::uint64_t row_bytes(std::uint32_t bits, int width) {
  return (std::uint64_t(bits) * std::uint64_t(width) + 31) / 32 * 4;
}

void check_pixel_offset(Bytes file, const BmpHeader& h) {
  if (h.data_offset < h.headers_end) decode_error("BMP pixel data start inside its headers");
  if (h.data_offset > file.size()) decode_error("BMP picture data cut short");
}

// Checked before anything is allocated for the picture.
void check_rows_in_file(Bytes file, const BmpHeader& h, const PictureInfo& info) {
  if (file.size() < h.data_offset + row_bytes(h.bits, info.width) * std::uint64_t(info.height))
    decode_error("BMP picture data cut short");
}

// The output picture of a palette BMP, written by palette index at (x, row) with row counted
// as the file stores it.
class PaletteCanvas {
 public:
  PaletteCanvas(Bytes file, const BmpHeader& h, const PictureInfo& info, bool rgba) : top_down_(h.top_down) {
    const std::uint64_t entry = h.palette_entry;
    check_pixel_offset(file, h);
    // The palette is what lies between the headers and the pixel data; it must hold every
    // colour the header declares (all 2^bits unless it says fewer) and every colour a pixel uses.
    const std::uint64_t held = (h.data_offset - h.headers_end) / entry;
    const std::uint64_t declared = h.colours_used ? h.colours_used : std::uint64_t(1) << h.bits;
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

// One channel of a 16- or 32-bit pixel: the bits of its mask as 8 bits. Fewer bits repeat from
// the top down (5 bits abcde give abcdeabc, so 31 gives 255), which gives 5- and 6-bit samples
// what stb_image, ImageMagick and ffmpeg give them; more bits keep their top 8.
class Channel {
 public:
  explicit Channel(std::uint32_t mask)
      : mask_(mask), shift_(mask ? std::countr_zero(mask) : 0), bits_(int(std::bit_width(mask >> shift_))) {
    for (std::uint32_t v = 0; bits_ > 0 && bits_ < 8 && v >> bits_ == 0; ++v) {
      std::uint32_t repeated = v << (8 - bits_);
      for (int filled = bits_; filled < 8; filled *= 2) repeated |= repeated >> filled;
      repeated_[v] = std::uint8_t(repeated);
    }
  }

  std::uint8_t operator()(std::uint32_t pixel) const {
    const std::uint32_t v = (pixel & mask_) >> shift_;
    return bits_ >= 8 ? std::uint8_t(v >> (bits_ - 8)) : repeated_[v];
  }

 private:
  std::uint32_t mask_;
  int shift_;
  int bits_;
  std::array<std::uint8_t, 128> repeated_{};
};

template <unsigned bytes>
void decode_masked_rows(Bytes file, const BmpHeader& h, Image& out) {
  const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
  const bool has_alpha = h.masks[3] != 0, four = out.channels == 4;
  const std::uint64_t stride = row_bytes(h.bits, out.width);
  std::uint8_t any_alpha = 0;
  for (int row = 0; row < out.height; ++row) {
    const std::uint8_t* in = file.data() + h.data_offset + stride * std::uint64_t(row);
    std::uint8_t* o = out.row(h.top_down ? row : out.height - 1 - row);
    for (int x = 0; x < out.width; ++x, in += bytes, o += out.channels) {
      std::uint32_t p = std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8;
      if constexpr (bytes == 4) p |= std::uint32_t(in[2]) << 16 | std::uint32_t(in[3]) << 24;
      o[0] = red(p), o[1] = green(p), o[2] = blue(p);
      if (!four) continue;
      o[3] = has_alpha ? alpha(p) : 255;
      any_alpha |= o[3];
    }
  }
  if (four && h.all_clear_means_opaque && !any_alpha)
    for (std::size_t at = 3; at < out.pixels.size(); at += 4) out.pixels[at] = 255;
}

void decode_bgr_rows(Bytes file, const BmpHeader& h, Image& out) {
  const std::uint64_t stride = row_bytes(h.bits, out.width);
  for (int row = 0; row < out.height; ++row) {
    const std::uint8_t* in = file.data() + h.data_offset + stride * std::uint64_t(row);
    std::uint8_t* o = out.row(h.top_down ? row : out.height - 1 - row);
    for (int x = 0; x < out.width; ++x, in += 3, o += out.channels) {
      o[0] = in[2], o[1] = in[1], o[2] = in[0];
      if (out.channels == 4) o[3] = 255;
    }
  }
}

// 16, 24 and 32 bits: whatever lies between the headers and the pixel offset (a colour table,
// masks a header of bit fields does not use, a gap) is passed over.
Image decode_direct(Bytes file, const BmpHeader& h, const PictureInfo& info, bool rgba) {
  check_pixel_offset(file, h);
  check_rows_in_file(file, h, info);
  const auto [red, green, blue, alpha] = h.masks;
  if (h.bits != 24 && (!red || !green || !blue || (red == green && green == blue)))
    decode_error("BMP bit fields broken: a colour without bits, or one mask for all three");
  Image out(info.width, info.height, rgba || alpha != 0 ? 4 : 3, rgba ? "RGBA" : info.mode);
  if (h.bits == 24)
    decode_bgr_rows(file, h, out);
  else if (h.bits == 16)
    decode_masked_rows<2>(file, h, out);
  else
    decode_masked_rows<4>(file, h, out);
  return out;
}

}  // namespace

Image decode_bmp(Bytes file, const PictureInfo& info, bool rgba) {
  const auto h = read_bmp_header(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  if (!h) decode_error("BMP header broken");
  if (h->bits > 8) return decode_direct(file, *h, info, rgba);
  if (h->bits == 2) decode_error("BMP of 2 bits a pixel is not supported");

  // The header allows RLE only as RLE8 of 8 bits and RLE4 of 4.
  const bool rle = h->compression != 0;
  if (!rle) check_rows_in_file(file, *h, info);
  // RLE data may be far smaller than the picture, which the size bound of the header limits.
  PaletteCanvas canvas(file, *h, info, rgba);
  if (rle)
    decode_rle(file, *h, canvas);
  else
    decode_plain_rows(file, *h, canvas);
  return canvas.take();
}

}  // namespace vexilo::imaging::detail
