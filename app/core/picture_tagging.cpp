#include "core/picture_tagging.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <exiv2/exiv2.hpp>

#include "imaging/codec.h"
#include "imaging/image.h"
#include "imaging/picture.h"
#include "imaging/whole_file.h"
#include "jpegmeta/segments.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/replace_file.h"
#include "platform/size_limits.h"

namespace vexilo {
namespace {

[[noreturn]] void io_error(int error, const std::string& path) {
  throw Failure("IOError", std::string(std::strerror(error)) + ": '" + path + "'");
}

// w times the factor, truncated toward zero.
int scaled_edge(int edge, double factor) {
  const double product = std::trunc(double(edge) * factor);
  if (!(product >= 0 && product <= double(std::numeric_limits<int>::max())))
    throw Failure("ValueError",
                  "cannot scale an edge of " + std::to_string(edge) + " pixels by " + std::to_string(factor));
  return int(product);
}

void scale_in_place(Core& core, const std::string& path) {
  const std::optional<imaging::PictureInfo> info = imaging::open_picture(path);
  if (!info) {
    if (::access(path.c_str(), R_OK) != 0) io_error(errno, path);
    throw Failure("UnsupportedFormat", "cannot identify image file '" + path + "'");
  }
  const int w = info->width, h = info->height;
  const int longest = w > h ? w : h;
  if (longest <= core.settings.minimum_longest_edge.load()) {
    print_line("didn't meet minimum size requirements");
    return;
  }
  const double factor = double(core.settings.target_longest_edge.load()) / double(longest);
  const int new_width = scaled_edge(w, factor), new_height = scaled_edge(h, factor);
  if (!core.settings.resize_saved_images.yes()) return;

  // Colour is decoded as RGBA, whose fourth byte the encoder skips: the same pixels and the same
  // file, without the copy of the whole picture that decode_picture makes on its way out (at
  // 1600 x 1200 that copy, in fresh pages, costs several times the decode itself).
  const bool colour = info->mode == "RGB" || info->mode == "RGBA";
  imaging::Image picture = colour ? imaging::decode_picture_rgba(path) : imaging::decode_picture(path);
  if (new_width != picture.width || new_height != picture.height)
    picture = imaging::resize_nearest(picture, new_width, new_height);
  platform::replace_file(path, imaging::encode_jpeg(picture));
}

// The EXIF editor's messages are about files we are about to rewrite anyway; keep them off
// stderr.
void quiet_exiv2() {
  static std::once_flag once;
  std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

// The referrer as the ImageDescription of IFD0. The file is edited in memory and replaced as a
// whole, for the same reason as the resize.
void write_description(const std::string& path, const std::string& referrer) {
  quiet_exiv2();
  const imaging::WholeFile file(path);
  if (file.size() > limits::max_picture_file_bytes) return;
  const std::vector<std::uint8_t> bytes = file.read();
  auto image = Exiv2::ImageFactory::open(bytes.data(), long(bytes.size()));
  // Only JPEGs: a picture whose re-save failed (a GIF, a PNG) is left as downloaded.
  if (!image.get() || image->mimeType() != "image/jpeg") return;
  image->readMetadata();
  // Makes the EXIF block and its IFD0 where the file has none.
  image->exifData()["Exif.Image.ImageDescription"] = referrer;
  image->writeMetadata();

  Exiv2::BasicIo& io = image->io();
  const long size = io.size();
  if (size <= 0) return;
  const Exiv2::byte* data = io.mmap();
  platform::replace_file(path, std::span<const std::uint8_t>(data, std::size_t(size)));
}

}  // namespace

void process_image(Core& core, const std::string& path) {
  try {
    scale_in_place(core, path);
  } catch (...) {
    print_line("debug data3: " + current_failure_detail());
  }
}

void add_jpg_comment(Core&, const std::string& path, const std::string& referrer) {
  try {
    write_description(path, referrer);
  } catch (...) {
    // Exiv2::AnyError and everything else: the file keeps whatever EXIF it had.
  }
  try {
    jpegmeta::setComments(referrer, path);
  } catch (...) {}
}

}  // namespace vexilo
