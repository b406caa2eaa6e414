// Decoding a picture file: the header tells the format and size, which are checked before any
// picture data are read; then the format's decoder. Raw PNM lives here.

#include <algorithm>

#include "imaging/codec.h"
#include "imaging/decoders.h"
#include "imaging/pnm_header.h"
#include "imaging/whole_file.h"
#include "platform/failure.h"
#include "platform/size_limits.h"

namespace vexilo::imaging {
namespace detail {

// Never returns, so each check below can go on as if it passed; the throw is what keeps the reads
// inside the file.
void decode_error(const std::string& what) { throw Failure("DecodeError", what); }

// Raw P4 (bits, 1 = black), P5 (grey) and P6 (RGB); samples above 255 are two bytes, high
// first. Samples are scaled from 0 ... maxval to 0 ... 255, rounding to nearest.
Image decode_pnm(Bytes file, const PictureInfo& info) {
  const auto header = read_pnm_header(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  if (!header) decode_error("PNM header broken");
  const auto [kind, width, height, maxval, at] = *header;
  // The size checked by check_size came from the earlier header read, so a second parse that
  // disagrees is refused before Image allocates for it.
  if (width != info.width || height != info.height) decode_error("PNM size differs from its header");
  const int channels = kind == '6' ? 3 : 1;
  Image out(int(width), int(height), channels, info.mode);
  // The header may end at or past the last byte: then no sample bytes are available and the
  // pointer stops at the end, so the length checks below fail instead of reading beyond the
  // buffer.
  const std::size_t available = at <= file.size() ? file.size() - at : 0;
  const std::uint8_t* in = file.data() + std::min(at, file.size());

  if (kind == '4') {
    // Each P4 row is padded to whole bytes: a width of 10 takes 2 bytes, the last 6 bits unused.
    const std::size_t row_bytes = (std::size_t(width) + 7) / 8;
    if (available < row_bytes * std::size_t(height)) decode_error("PBM picture data cut short");
    for (int y = 0; y < out.height; ++y) {
      const std::uint8_t* r = in + row_bytes * std::size_t(y);
      std::uint8_t* o = out.row(y);
      // The high bit of each byte is the leftmost pixel. For x = 9 this reads bit 6 of byte 1, and
      // a set bit becomes 0, black.
      for (int x = 0; x < out.width; ++x) o[x] = (r[x >> 3] >> (7 - (x & 7)) & 1) ? 0 : 255;
    }
    return out;
  }

  const std::size_t sample_bytes = maxval > 255 ? 2 : 1;
  const std::size_t samples = out.pixels.size();
  if (available < samples * sample_bytes) decode_error("PNM picture data cut short");
  // Example with maxval 1023: a sample of 512 gives (512 * 255 + 511) / 1023 = 128, and 1023 gives
  // 255. With maxval 255 the sample is kept as it is.
  const unsigned long long m = static_cast<unsigned long long>(maxval);
  for (std::size_t i = 0; i < samples; ++i) {
    unsigned long long v = sample_bytes == 2 ? (unsigned(in[2 * i]) << 8 | in[2 * i + 1]) : in[i];
    // A sample above maxval is clamped, so the scaled value never exceeds 255 and fits the byte.
    if (v > m) v = m;
    out.pixels[i] = m == 255 ? std::uint8_t(v) : std::uint8_t((v * 255 + m / 2) / m);
  }
  return out;
}

}  // namespace detail

namespace {

void check_size(const PictureInfo& info, const std::string& name) {
  // The product is taken in long long so it cannot overflow int. 20000 x 20000 passes the edge
  // test but fails at 400 million pixels.
  if (info.width > max_decoded_edge || info.height > max_decoded_edge ||
      static_cast<long long>(info.width) * info.height > max_decoded_pixels)
    throw Failure("PictureTooLarge", "'" + name + "' claims " + std::to_string(info.width) + " x " +
                                         std::to_string(info.height) + " pixels, more than " +
                                         std::to_string(max_decoded_edge) + " a side or " +
                                         std::to_string(max_decoded_pixels / 1'000'000) + " megapixels");
}

const PictureInfo& known(const PictureFile& file, const std::string& name) {
  // A file whose header named no known format has no info; the size is checked before any decoder
  // allocates.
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
      // At least 3 bytes are required before the PNM header is parsed a second time.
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
  // Info is cleared first, so a reused PictureFile whose read throws keeps no info from the
  // picture read before.
  file.info.reset();
  const WholeFile whole(path);
  // The size is checked before any byte is read into memory; the message shows the limit in MB by
  // shifting it right by 20.
  if (whole.size() > limits::max_picture_file_bytes)
    throw Failure("PictureTooLarge", "'" + path + "' holds " + std::to_string(whole.size()) + " bytes, more than " +
                                         std::to_string(limits::max_picture_file_bytes >> 20) + " MB");
  whole.read(file.bytes);
  file.info = picture_info(file.bytes);
}

Image decode_resized(const PictureFile& file, const std::string& name, int width, int height, bool rgba) {
  const PictureInfo& info = known(file, name);
  // Only a JPEG with a positive target size takes the decoder that reads just the sampled rows.
  // Every other case decodes in full and then resizes.
  if (info.format == PictureFormat::JPEG && width > 0 && height > 0) {
    Image picture = detail::decode_jpeg_resized(detail::Bytes(file.bytes), info, width, height, rgba);
    if (rgba) return to_rgba(std::move(picture));
    return picture;
  }
  Image picture = decode_as_read(file, name, rgba);
  // At the decoded size the picture is returned as it is, with no resize pass.
  if (width == picture.width && height == picture.height) return picture;
  return resize_nearest(picture, width, height);
}

Image decode_picture(const std::string& path) { return decode(path, false); }
Image decode_picture_rgba(const std::string& path) { return decode(path, true); }

}  // namespace vexilo::imaging
