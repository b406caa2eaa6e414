// What opening a picture file tells: only its header is read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vexilo::imaging {

enum class PictureFormat { BMP, GIF, JPEG, PNG, PBM, PGM, PPM };

// The colour model, named as image libraries commonly name it: "1" (bilevel), "L" (grey),
// "LA" (grey with alpha), "I;16" (16-bit grey), "P" (palette), "RGB", "RGBA", "CMYK".
struct PictureInfo {
  PictureFormat format;
  int width;
  int height;
  std::string mode;
};

// A header that claims more pixels than this is no picture: nothing would ever be able to
// hold it, and a hostile file must not make a decoder try.
inline constexpr long long max_picture_pixels = 178956970;

// Reads the header of the file at path. None when the file is missing, is no regular file (a
// named pipe is refused without waiting for a writer) or is no picture of a known format. A
// file cut short after its header still opens.
std::optional<PictureInfo> open_picture(const std::string& path);

// The same, from a whole file already in memory.
std::optional<PictureInfo> picture_info(std::span<const std::uint8_t> file);

}  // namespace vexilo::imaging
