// Decoding a picture file: the header tells the format and size, which are checked before any
// picture data are read; then the format's decoder. BMP (through stb_image) and raw PNM live here.

#include <cstring>
#include <memory>

#include "imaging/codec.h"
#include "imaging/decoders.h"
#include "imaging/pnm_header.h"
#include "imaging/whole_file.h"
#include "platform/failure.h"
#include "platform/size_limits.h"

#include <stb_image.h>

namespace vexilo::imaging {
namespace detail {

void decode_error(const std::string& what) { throw Failure("DecodeError", what); }

namespace {

std::uint32_t u16le(Bytes b, std::size_t at) { return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8; }
std::uint32_t u32le(Bytes b, std::size_t at) { return u16le(b, at) | u16le(b, at + 2) << 16; }

// The palette index of pixel x of a row of 1-, 4- or 8-bit pixels.
unsigned palette_index(const std::uint8_t* row, int x, std::uint32_t bits) {
  if (bits == 8) return row[x];
  if (bits == 4) return (row[x >> 1] >> (x & 1 ? 0 : 4)) & 15u;
  return (row[x >> 3] >> (7 - (x & 7))) & 1u;
}

// stb_image takes the palette to be what lies between the headers and the pixel data, and
// reads a colour past its end from its own uninitialised array: a picture whose palette lacks
// a colour its header declares or one of its pixels uses is broken, and so is one whose
// pixel data start inside its headers.
void check_palette(Bytes file, const PictureInfo& info, std::uint32_t data_offset, std::uint32_t header_size,
                   std::uint32_t bits, std::uint64_t row_bytes) {
  const bool os2 = header_size == 12;
  const std::uint64_t headers_end = 14 + std::uint64_t(header_size), entry = os2 ? 3 : 4;
  if (data_offset < headers_end) decode_error("BMP pixel data start inside its headers");
  if (bits != 1 && bits != 4 && bits != 8) return;
  const std::uint64_t colours = (data_offset - headers_end) / entry;
  const std::uint32_t used = os2 || file.size() < 50 ? 0 : u32le(file, 46);
  const std::uint64_t declared = used ? used : 1u << bits;
  if (colours < declared)
    decode_error("BMP palette holds " + std::to_string(colours) + " colours, its header declares " +
                 std::to_string(declared));
  // stb_image counts an OS/2 palette as if the header were 24 bytes long: four colours fewer.
  const std::uint64_t readable = os2 ? (colours < 4 ? 0 : colours - 4) : colours;
  if (readable >= (1u << bits)) return;
  for (int y = 0; y < info.height; ++y) {
    const std::uint8_t* row = file.data() + data_offset + row_bytes * std::uint64_t(y);
    for (int x = 0; x < info.width; ++x)
      if (const unsigned index = palette_index(row, x, bits); index >= readable)
        decode_error("BMP pixel of colour " + std::to_string(index) + " beyond its palette of " +
                     std::to_string(readable));
  }
}

}  // namespace

// stb_image reads zeros past the end of a file instead of failing, so the size of the pixel
// rows is checked against the file here first, and the palette against the pixels.
Image decode_bmp(Bytes file, const PictureInfo& info, bool rgba) {
  if (file.size() < 30) decode_error("BMP header cut short");
  const std::uint32_t data_offset = u32le(file, 10), header_size = u32le(file, 14);
  std::uint32_t bits = 0, compression = 0;
  if (header_size == 12) {
    bits = u16le(file, 24);
  } else {
    if (file.size() < 34) decode_error("BMP header cut short");
    bits = u16le(file, 28);
    compression = u32le(file, 30);
  }
  constexpr std::uint32_t rgb = 0, bitfields = 3, alpha_bitfields = 6;
  if (compression != rgb && compression != bitfields && compression != alpha_bitfields)
    decode_error("BMP compression " + std::to_string(compression) + " is not supported");
  const unsigned long long row_bytes = (static_cast<unsigned long long>(bits) * unsigned(info.width) + 31) / 32 * 4;
  const unsigned long long needed = data_offset + row_bytes * unsigned(info.height);
  if (file.size() < needed) decode_error("BMP picture data cut short");
  if (file.size() > 0x7fffffffu) decode_error("BMP file too long");
  check_palette(file, info, data_offset, header_size, bits, row_bytes);

  const int wanted = rgba || info.mode == "RGBA" ? 4 : 3;
  int w = 0, h = 0, n = 0;
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, wanted), &stbi_image_free);
  if (!pixels) decode_error(std::string("BMP picture data broken: ") + stbi_failure_reason());
  if (w != info.width || h != info.height) decode_error("BMP size differs from its header");
  Image out(w, h, wanted, rgba ? "RGBA" : info.mode);
  std::memcpy(out.pixels.data(), pixels.get(), out.pixels.size());
  return out;
}

// Raw P4 (bits, 1 = black), P5 (grey) and P6 (RGB); samples above 255 are two bytes, high
// first. Samples are scaled from 0 ... maxval to 0 ... 255, rounding to nearest.
Image decode_pnm(Bytes file, const PictureInfo& info) {
  const auto header = read_pnm_header(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  if (!header) decode_error("PNM header broken");
  const auto [kind, width, height, maxval, at] = *header;
  if (width != info.width || height != info.height) decode_error("PNM size differs from its header");
  const int channels = kind == '6' ? 3 : 1;
  Image out(int(width), int(height), channels, info.mode);
  const std::size_t available = at <= file.size() ? file.size() - at : 0;
  const std::uint8_t* in = file.data() + std::min(at, file.size());

  if (kind == '4') {
    const std::size_t row_bytes = (std::size_t(width) + 7) / 8;
    if (available < row_bytes * std::size_t(height)) decode_error("PBM picture data cut short");
    for (int y = 0; y < out.height; ++y) {
      const std::uint8_t* r = in + row_bytes * std::size_t(y);
      std::uint8_t* o = out.row(y);
      for (int x = 0; x < out.width; ++x) o[x] = (r[x >> 3] >> (7 - (x & 7)) & 1) ? 0 : 255;
    }
    return out;
  }

  const std::size_t sample_bytes = maxval > 255 ? 2 : 1;
  const std::size_t samples = out.pixels.size();
  if (available < samples * sample_bytes) decode_error("PNM picture data cut short");
  const unsigned long long m = static_cast<unsigned long long>(maxval);
  for (std::size_t i = 0; i < samples; ++i) {
    unsigned long long v = sample_bytes == 2 ? (unsigned(in[2 * i]) << 8 | in[2 * i + 1]) : in[i];
    if (v > m) v = m;
    out.pixels[i] = m == 255 ? std::uint8_t(v) : std::uint8_t((v * 255 + m / 2) / m);
  }
  return out;
}

}  // namespace detail

namespace {

void check_size(const PictureInfo& info, const std::string& name) {
  if (info.width > max_decoded_edge || info.height > max_decoded_edge ||
      static_cast<long long>(info.width) * info.height > max_decoded_pixels)
    throw Failure("PictureTooLarge", "'" + name + "' claims " + std::to_string(info.width) + " x " +
                                         std::to_string(info.height) + " pixels, more than " +
                                         std::to_string(max_decoded_edge) + " a side or " +
                                         std::to_string(max_decoded_pixels / 1'000'000) + " megapixels");
}

const PictureInfo& known(const PictureFile& file, const std::string& name) {
  if (!file.info) throw Failure("UnsupportedFormat", "cannot identify image file '" + name + "'");
  check_size(*file.info, name);
  return *file.info;
}

Image decode_as_read(const PictureFile& whole, const std::string& name, bool rgba) {
  const PictureInfo& info = known(whole, name);
  const detail::Bytes file(whole.bytes);
  Image picture;
  switch (info.format) {
    case PictureFormat::JPEG:
      picture = detail::decode_jpeg(file, info, rgba);
      break;
    case PictureFormat::PNG:
      picture = detail::decode_png(file, info, rgba);
      break;
    case PictureFormat::GIF:
      picture = detail::decode_gif(file, info, rgba);
      break;
    case PictureFormat::BMP:
      picture = detail::decode_bmp(file, info, rgba);
      break;
    case PictureFormat::PBM:
    case PictureFormat::PGM:
    case PictureFormat::PPM:
      if (file.size() < 3) detail::decode_error("PNM header cut short");
      picture = detail::decode_pnm(file, info);
      break;
  }
  // Not a ?: expression, which would copy the decoded picture when no RGBA is wanted.
  if (rgba) return to_rgba(std::move(picture));
  return picture;
}

Image decode(const std::string& path, bool rgba) { return decode_as_read(read_picture_file(path), path, rgba); }

}  // namespace

PictureFile read_picture_file(const std::string& path) {
  PictureFile file;
  read_picture_file(path, file);
  return file;
}

void read_picture_file(const std::string& path, PictureFile& file) {
  file.info.reset();
  const WholeFile whole(path);
  if (whole.size() > limits::max_picture_file_bytes)
    throw Failure("PictureTooLarge", "'" + path + "' holds " + std::to_string(whole.size()) + " bytes, more than " +
                                         std::to_string(limits::max_picture_file_bytes >> 20) + " MB");
  whole.read(file.bytes);
  file.info = picture_info(file.bytes);
}

Image decode_resized(const PictureFile& file, const std::string& name, int width, int height, bool rgba) {
  const PictureInfo& info = known(file, name);
  if (info.format == PictureFormat::JPEG && width > 0 && height > 0) {
    Image picture = detail::decode_jpeg_resized(detail::Bytes(file.bytes), info, width, height, rgba);
    if (rgba) return to_rgba(std::move(picture));
    return picture;
  }
  Image picture = decode_as_read(file, name, rgba);
  if (width == picture.width && height == picture.height) return picture;
  return resize_nearest(picture, width, height);
}

Image decode_picture(const std::string& path) { return decode(path, false); }
Image decode_picture_rgba(const std::string& path) { return decode(path, true); }

}  // namespace vexilo::imaging
