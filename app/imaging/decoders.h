// The per-format decoders behind decode_picture; internal to the imaging library. Each takes
// the whole file's bytes and what its header said, and gives the picture at that size.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/image.h"
#include "imaging/picture.h"

namespace vexilo::imaging::detail {

using Bytes = std::span<const std::uint8_t>;

// rgba: the caller wants RGBA; a decoder that can decode straight to it does so, the others
// give their usual layout and the caller converts.
Image decode_jpeg(Bytes file, const PictureInfo& info, bool rgba);
// The JPEG resized to width x height (both at least 1) by nearest sampling, exactly as
// resize_nearest(decode_jpeg(...)), reading only the rows the sampling picks.
Image decode_jpeg_resized(Bytes file, const PictureInfo& info, int width, int height, bool rgba);
Image decode_png(Bytes file, const PictureInfo& info, bool rgba);
Image decode_gif(Bytes file, const PictureInfo& info, bool rgba);
Image decode_bmp(Bytes file, const PictureInfo& info, bool rgba);
Image decode_pnm(Bytes file, const PictureInfo& info);

// Failure DecodeError "<what>" for every decoder.
[[noreturn]] void decode_error(const std::string& what);

}  // namespace vexilo::imaging::detail
