#include "imaging/bmp_header.h"

#include <algorithm>
#include <cstddef>

namespace vexilo::imaging::detail {
namespace {

constexpr std::uint32_t rgb = 0, rle8 = 1, rle4 = 2, bitfields = 3, alpha_bitfields = 6;

std::uint32_t u16le(std::string_view b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}
std::uint32_t u32le(std::string_view b, std::size_t at) { return u16le(b, at) | u16le(b, at + 2) << 16; }

bool windows_header(std::uint32_t size) { return size == 40 || size == 52 || size == 56 || size == 108 || size == 124; }

}  // namespace

std::optional<BmpHeader> read_bmp_header(std::string_view b) {
  if (b.size() < 18 || b.substr(0, 2) != "BM") return std::nullopt;
  const std::uint32_t size = u32le(b, 14);
  const bool core = size == 12, windows = windows_header(size);
  if (!core && !windows && (size < 16 || size > 64)) return std::nullopt;
  if (b.size() < 14 + std::size_t(size)) return std::nullopt;

  BmpHeader h{};
  h.data_offset = u32le(b, 10);
  h.headers_end = 14 + std::uint64_t(size);
  h.palette_entry = core ? 3 : 4;
  std::uint32_t planes = 0;
  if (core) {
    h.width = u16le(b, 18), h.height = u16le(b, 20);
    planes = u16le(b, 22), h.bits = u16le(b, 24);
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24) return std::nullopt;
  } else {
    h.width = std::int32_t(u32le(b, 18));
    h.height = std::int32_t(u32le(b, 22));
    planes = u16le(b, 26), h.bits = u16le(b, 28);
    // An OS/2 2.x header may end after any field; the fields it leaves out are 0.
    auto field = [&](std::size_t at) { return at + 4 <= 14 + std::size_t(size) ? u32le(b, at) : 0; };
    h.compression = field(30);
    h.colours_used = field(46);
  }
  if (planes != 1) return std::nullopt;
  if (h.height < 0) h.top_down = true, h.height = -h.height;

  // OS/2 2.x numbers Huffman 1D 3 and RLE24 4, neither of which is read here.
  if (!windows && h.compression > rle4) return std::nullopt;
  switch (h.compression) {
    case rgb:
      if (h.bits != 1 && h.bits != 2 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
        return std::nullopt;
      break;
    case rle8:
      if (h.bits != 8) return std::nullopt;
      break;
    case rle4:
      if (h.bits != 4) return std::nullopt;
      break;
    case bitfields:
    case alpha_bitfields:
      if (h.bits != 16 && h.bits != 32) return std::nullopt;
      break;
    default:
      return std::nullopt;  // embedded JPEG or PNG, or unknown
  }

  if (h.bits == 16) h.masks = {0x7c00, 0x3e0, 0x1f, 0};
  if (h.bits == 32) h.masks = {0xff0000, 0xff00, 0xff, 0xff000000}, h.all_clear_means_opaque = true;
  if (h.compression == bitfields || h.compression == alpha_bitfields) {
    // Red, green and blue at 54, alpha at 66: inside the longer headers, right after a 40-byte
    // one. Only a header of 56 bytes or more, or bit fields with alpha, have an alpha mask.
    const bool alpha = size >= 56 || h.compression == alpha_bitfields;
    const std::size_t masks_end = alpha ? 70 : 66;
    if (b.size() < masks_end) return std::nullopt;
    h.masks = {u32le(b, 54), u32le(b, 58), u32le(b, 62), alpha ? u32le(b, 66) : 0};
    h.all_clear_means_opaque = false;
    h.headers_end = std::max<std::uint64_t>(h.headers_end, masks_end);
  }
  h.mode = h.bits <= 8 ? "P" : h.bits != 24 && h.masks[3] != 0 ? "RGBA" : "RGB";
  return h;
}

}  // namespace vexilo::imaging::detail
