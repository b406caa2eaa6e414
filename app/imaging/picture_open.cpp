// Opening a picture: the format, size and colour model from the file's header alone. Every
// number read from the file is checked before it is believed; the picture data are never read,
// so a file cut short after its header still opens.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "imaging/bmp_header.h"
#include "imaging/picture.h"
#include "imaging/pnm_header.h"
#include "platform/failure.h"
#include "platform/file_access.h"

// libjpeg needs size_t and FILE declared first.
#include <jpeglib.h>

namespace vexilo::imaging {
namespace {

using Bytes = std::string_view;
using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// Enough for every header but JPEG's, whose segments libjpeg walks in the file itself. PNM
// comments may run long; a header longer than this is refused.
constexpr std::size_t header_limit = 64 * 1024;

std::uint32_t u16le(Bytes b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}
std::uint32_t u32be(Bytes b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}

std::optional<PictureInfo> sized(PictureFormat format, long long width, long long height, std::string mode) {
  if (width <= 0 || height <= 0) return std::nullopt;
  if (width > max_picture_pixels || height > max_picture_pixels / width) return std::nullopt;
  return PictureInfo{format, int(width), int(height), std::move(mode)};
}

// ---- PNG: the IHDR chunk, which must come first, with a good checksum.

std::uint32_t crc32(Bytes b) {
  std::uint32_t crc = 0xffffffffu;
  for (char c : b) {
    crc ^= std::uint8_t(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xffffffffu;
}

std::optional<PictureInfo> open_png(Bytes b) {
  if (b.size() < 33 || u32be(b, 8) != 13 || b.substr(12, 4) != "IHDR") return std::nullopt;
  if (crc32(b.substr(12, 17)) != u32be(b, 29)) return std::nullopt;
  std::uint32_t width = u32be(b, 16), height = u32be(b, 20);
  if (width > 0x7fffffffu || height > 0x7fffffffu) return std::nullopt;
  int depth = std::uint8_t(b[24]), colour = std::uint8_t(b[25]);
  if (b[26] != 0 || b[27] != 0 || std::uint8_t(b[28]) > 1) return std::nullopt;
  auto depth_in = [depth](std::initializer_list<int> allowed) {
    for (int d : allowed)
      if (d == depth) return true;
    return false;
  };
  std::string mode;
  switch (colour) {
    case 0:
      if (!depth_in({1, 2, 4, 8, 16})) return std::nullopt;
      mode = depth == 1 ? "1" : depth == 16 ? "I;16" : "L";
      break;
    case 2:
      if (!depth_in({8, 16})) return std::nullopt;
      mode = "RGB";
      break;
    case 3:
      if (!depth_in({1, 2, 4, 8})) return std::nullopt;
      mode = "P";
      break;
    case 4:
      if (!depth_in({8, 16})) return std::nullopt;
      mode = "LA";
      break;
    case 6:
      if (!depth_in({8, 16})) return std::nullopt;
      mode = "RGBA";
      break;
    default:
      return std::nullopt;
  }
  return sized(PictureFormat::PNG, width, height, mode);
}

// ---- GIF: the logical screen.

std::optional<PictureInfo> open_gif(Bytes b) {
  if (b.size() < 13) return std::nullopt;
  return sized(PictureFormat::GIF, u16le(b, 6), u16le(b, 8), "P");
}

// ---- BMP: the file header, then an OS/2 or Windows info header, as the decoder reads them.

std::optional<PictureInfo> open_bmp(Bytes b) {
  const auto header = detail::read_bmp_header(b);
  if (!header) return std::nullopt;
  return sized(PictureFormat::BMP, header->width, header->height, header->mode);
}

// ---- PNM, raw variants only.

std::optional<PictureInfo> open_pnm(Bytes b) {
  const auto header = detail::read_pnm_header(b);
  if (!header) return std::nullopt;
  if (header->kind == '4') return sized(PictureFormat::PBM, header->width, header->height, "1");
  if (header->kind == '5')
    return sized(PictureFormat::PGM, header->width, header->height, header->maxval > 255 ? "I;16" : "L");
  return sized(PictureFormat::PPM, header->width, header->height, "RGB");
}

// ---- JPEG: libjpeg walks the markers up to the start of the scan.

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf escape;
};

void jpeg_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->escape, 1); }
void jpeg_quiet(j_common_ptr) {}

// Only plain C objects live in this frame, so the long jump out of libjpeg skips no destructor.
// Reads from file, or from the bytes at data when file is null.
bool read_jpeg_header(std::FILE* file, const unsigned char* data, std::size_t size, int& width, int& height,
                      J_COLOR_SPACE& space) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = &jpeg_fail;
  errors.manager.output_message = &jpeg_quiet;
  if (setjmp(errors.escape)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  if (file)
    jpeg_stdio_src(&info, file);
  else
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
  width = int(info.image_width);
  height = int(info.image_height);
  space = info.jpeg_color_space;
  jpeg_destroy_decompress(&info);
  return ok;
}

std::optional<PictureInfo> jpeg_info(bool ok, int width, int height, J_COLOR_SPACE space) {
  if (!ok) return std::nullopt;
  switch (space) {
    case JCS_GRAYSCALE:
      return sized(PictureFormat::JPEG, width, height, "L");
    case JCS_RGB:
    case JCS_YCbCr:
      return sized(PictureFormat::JPEG, width, height, "RGB");
    case JCS_CMYK:
    case JCS_YCCK:
      return sized(PictureFormat::JPEG, width, height, "CMYK");
    default:
      return std::nullopt;
  }
}

std::optional<PictureInfo> open_jpeg(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_SET) != 0) return std::nullopt;
  int width = 0, height = 0;
  J_COLOR_SPACE space = JCS_UNKNOWN;
  const bool ok = read_jpeg_header(file, nullptr, 0, width, height, space);
  return jpeg_info(ok, width, height, space);
}

std::optional<PictureInfo> open_jpeg(std::span<const std::uint8_t> file) {
  int width = 0, height = 0;
  J_COLOR_SPACE space = JCS_UNKNOWN;
  const bool ok = read_jpeg_header(nullptr, file.data(), file.size(), width, height, space);
  return jpeg_info(ok, width, height, space);
}

// Every format but JPEG, from the first header_limit bytes of the file.
std::optional<PictureInfo> open_other(Bytes b) {
  if (b.substr(0, 8) == "\x89PNG\r\n\x1a\n") return open_png(b);
  if (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a") return open_gif(b);
  if (b.substr(0, 2) == "BM") return open_bmp(b);
  if (b.substr(0, 2) == "P4" || b.substr(0, 2) == "P5" || b.substr(0, 2) == "P6") return open_pnm(b);
  return std::nullopt;
}

bool is_jpeg(Bytes b) { return b.substr(0, 3) == "\xFF\xD8\xFF"; }

}  // namespace

std::optional<PictureInfo> open_picture(const std::string& path) {
  int fd = -1;
  try {
    fd = platform::open_regular_for_reading(path);
  } catch (const Failure&) {
    return std::nullopt;  // missing, unreadable, or no regular file
  }
  File file(::fdopen(fd, "rb"), &std::fclose);
  if (!file) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<char> buffer(header_limit);
  std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
  Bytes b(buffer.data(), got);
  if (is_jpeg(b)) return open_jpeg(file.get());
  return open_other(b);
}

std::optional<PictureInfo> picture_info(std::span<const std::uint8_t> file) {
  const Bytes b(reinterpret_cast<const char*>(file.data()), std::min(file.size(), header_limit));
  if (is_jpeg(b)) return open_jpeg(file);
  return open_other(b);
}

}  // namespace vexilo::imaging
