#include "core/picture_tagging.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <exiv2/exiv2.hpp>

#include "core/longest_edge.h"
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

constexpr std::size_t kept_bytes = 16u << 20;

void scale_in_place(Core& core, const std::string& path) {
  // The file is read once, into memory this thread keeps for the next picture (fresh pages
  // cost more than the read). Decoding works on these bytes.
  thread_local imaging::PictureFile file;
  imaging::read_picture_file(path, file);
  struct Release {
    // A huge download does not stay in memory.
    ~Release() {
      if (file.bytes.capacity() > kept_bytes) std::vector<std::uint8_t>().swap(file.bytes);
    }
  } release;
  if (!file.info) throw Failure("UnsupportedFormat", "cannot identify image file '" + path + "'");
  const int w = file.info->width, h = file.info->height;
  if (longest_edge(w, h) <= core.settings.minimum_longest_edge.load()) {
    print_line("didn't meet minimum size requirements");
    return;
  }
  const auto [new_width, new_height] = longest_edge_scaled(w, h, core.settings.target_longest_edge.load());
  if (!core.settings.resize_saved_images.yes()) return;

  // Colour other than JPEG is decoded as RGBA, whose fourth byte the encoder skips: the same
  // pixels and the same file, without the copy of the whole picture that an RGB decode makes on
  // its way out. A JPEG decodes only the pixels the sampling picks, so its layout costs nothing.
  const bool colour = file.info->mode == "RGB" || file.info->mode == "RGBA";
  const bool rgba = colour && file.info->format != imaging::PictureFormat::JPEG;
  const imaging::Image picture = imaging::decode_resized(file, path, new_width, new_height, rgba);
  platform::replace_file(path, imaging::encode_jpeg(picture));
}

// The EXIF editor's messages are about files we are about to rewrite anyway; keep them off
// stderr.
void quiet_exiv2() {
  static std::once_flag once;
  std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

// The file with the referrer as the ImageDescription of IFD0, edited in memory; none when the
// EXIF editor cannot do it (no JPEG, or one it cannot parse).
std::optional<std::string> with_description(std::string_view bytes, const std::string& referrer) {
  try {
    quiet_exiv2();
    if (bytes.size() > std::size_t(std::numeric_limits<long>::max())) return std::nullopt;
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()), long(bytes.size()));
    // Only JPEGs: a picture whose re-save failed (a GIF, a PNG) is left as downloaded.
    if (!image.get() || image->mimeType() != "image/jpeg") return std::nullopt;
    image->readMetadata();
    // Makes the EXIF block and its IFD0 where the file has none.
    image->exifData()["Exif.Image.ImageDescription"] = referrer;
    image->writeMetadata();

    Exiv2::BasicIo& io = image->io();
    const long size = io.size();
    if (size <= 0) return std::nullopt;
    const Exiv2::byte* data = io.mmap();
    return std::string(reinterpret_cast<const char*>(data), std::size_t(size));
  } catch (...) {
    // Exiv2::AnyError and everything else: the file keeps whatever EXIF it had.
    return std::nullopt;
  }
}

// Both tags go into the bytes read once, and one replace writes them: the file on disk is the
// download or the tagged file, never one with only the description.
void tag_in_place(const std::string& path, const std::string& referrer) {
  const imaging::WholeFile file(path);
  if (file.size() > limits::max_picture_file_bytes) return;
  const std::vector<std::uint8_t> read = file.read();
  const std::string_view bytes(reinterpret_cast<const char*>(read.data()), read.size());
  const std::optional<std::string> described = with_description(bytes, referrer);
  const std::string_view base = described ? std::string_view(*described) : bytes;
  std::string tagged;
  try {
    tagged = jpegmeta::withComments(base, referrer);
  } catch (...) {
    // No place for a comment (no JPEG, no baseline frame header) or one too long to store.
    if (!described) return;
    tagged = *described;
  }
  platform::replace_file(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(tagged.data()), tagged.size()));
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
    tag_in_place(path, referrer);
  } catch (...) {
    // A file that cannot be read or replaced keeps what it had.
  }
}

}  // namespace vexilo
