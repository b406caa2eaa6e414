// Writing a picture as JPEG: which colour models can be written, and how each is handed to
// the encoder.
#include "imaging/codec.h"
#include "imaging/jpeg_encoder.h"
#include "platform/failure.h"
#include "platform/file_access.h"

namespace vexilo::imaging {
namespace {

// The first channel of each pixel: grey whatever alpha came with it.
Image grey_only(const Image& picture) {
  Image out(picture.width, picture.height, 1, picture.mode);
  const std::size_t n = out.pixels.size();
  for (std::size_t i = 0; i < n; ++i) out.pixels[i] = picture.pixels[i * std::size_t(picture.channels)];
  return out;
}

}  // namespace

std::vector<std::uint8_t> encode_jpeg(const Image& picture) {
  const std::string& mode = picture.mode;
  if (mode == "P") throw Failure("UnsupportedFormat", "cannot write mode P as JPEG: the picture has a colour palette");
  if (mode == "LA") throw Failure("UnsupportedFormat", "cannot write mode LA as JPEG: grey with alpha");
  if (mode == "I;16") throw Failure("UnsupportedFormat", "cannot write mode I;16 as JPEG: 16-bit grey");
  const bool grey = mode == "1" || mode == "L";
  const bool colour = mode == "RGB" || mode == "RGBA";
  if (!grey && !colour && mode != "CMYK") throw Failure("UnsupportedFormat", "cannot write mode " + mode + " as JPEG");

  Image converted;
  const Image* source = &picture;
  detail::RowLayout layout = detail::RowLayout::rgb;
  if (grey) {
    layout = detail::RowLayout::grey;
    if (picture.channels != 1) source = &(converted = grey_only(picture));
  } else if (colour) {
    if (picture.channels == 4)
      layout = detail::RowLayout::rgbx;
    else if (picture.channels != 3)
      source = &(converted = to_rgba(picture)), layout = detail::RowLayout::rgbx;
  } else {
    // Adobe CMYK is stored inverted, as every reader expects of a file with an Adobe marker.
    layout = detail::RowLayout::cmyk;
    converted = picture;
    for (auto& sample : converted.pixels) sample = std::uint8_t(255 - sample);
    source = &converted;
  }

  std::vector<const std::uint8_t*> rows(std::size_t(std::max(source->height, 0)));
  for (int y = 0; y < source->height; ++y) rows[std::size_t(y)] = source->row(y);
  detail::JpegEncoder encoder;
  auto bytes = encoder.encode(source->width, source->height, layout, rows.data());
  return {bytes.begin(), bytes.end()};
}

void save_jpeg(const Image& picture, const std::string& path) {
  const std::vector<std::uint8_t> bytes = encode_jpeg(picture);
  write_file_from_empty(path, bytes);
}

void write_file_from_empty(const std::string& path, std::span<const std::uint8_t> bytes) {
  platform::write_file_from_empty(path, bytes);
}

}  // namespace vexilo::imaging
