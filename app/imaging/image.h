// Pictures in memory and our own nearest-pixel operations on them. Their exact geometry and
// rounding are part of what the program writes, so no library's defaults are used here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexilo::imaging {

// The most pixels any picture in memory may have (1.2 GB as RGBA). Decoded files have a
// tighter bound of their own (codec.h); this one stops a rotation or a canvas running away.
inline constexpr long long max_image_pixels = 300'000'000;

// A picture on a plain 8-bit buffer: rows top to bottom, samples interleaved.
//
// `channels` is the layout: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA, or 4 CMYK (0 = no ink)
// when `mode` is "CMYK". `mode` is the colour model the picture came from, named as in
// PictureInfo ("1", "L", "LA", "I;16", "P", "RGB", "RGBA", "CMYK"): a palette picture is kept
// expanded to RGB or RGBA, 16-bit grey reduced to 8 bits and bilevel as grey 0 or 255, but the
// mode stays, through resizing and rotation, so that saving knows what the picture was.
struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::string mode;
  std::vector<std::uint8_t> pixels;

  Image() = default;
  // Every sample 0. Throws Failure ValueError for a negative edge or a bad channel count and
  // PictureTooLarge beyond max_image_pixels.
  Image(int width, int height, int channels, std::string mode);

  std::size_t stride() const { return std::size_t(width) * std::size_t(channels); }
  std::uint8_t* row(int y) { return pixels.data() + std::size_t(y) * stride(); }
  const std::uint8_t* row(int y) const { return pixels.data() + std::size_t(y) * stride(); }
  bool is_rgba() const { return channels == 4 && mode != "CMYK"; }
  bool has_alpha() const { return channels == 2 || is_rgba(); }
};

// A new RGBA picture, every pixel (0, 0, 0, 0).
Image new_rgba(int width, int height);

// The picture as RGBA: alpha 255 where the picture has none, its own alpha where it has one
// (PNG alpha and tRNS, a GIF's transparent index); CMYK turned to RGB the usual way,
// R = (255 - K) - round(C * (255 - K) / 255). The pixels are taken as stored.
Image to_rgba(const Image& picture);
Image to_rgba(Image&& picture);

// Nearest-pixel resize to width x height (both at least 1): the new pixel (x, y) takes source
// pixel (floor((x + 0.5) * w / width), floor((y + 0.5) * h / height)), computed exactly in
// integers. Throws Failure ValueError for an empty source or target.
Image resize_nearest(const Image& picture, int width, int height);

// Turns the picture counter-clockwise by degrees onto a new picture just large enough to hold
// it, each new pixel taking the source pixel under its centre, all-zero samples (transparent
// black) from outside the source. An angle that is a whole number of turns gives the picture
// unchanged.
//
// Geometry: the corners (0,0), (w,0), (w,h), (0,h) turned about the centre (w/2, h/2); the new
// width is ceil(max x) - floor(min x), the new height likewise; the centres coincide. The
// cosine and sine are rounded to 15 decimals first, so that turns of exactly 0, 90, 180 and 270
// degrees put the corners on whole numbers instead of a hair beside them (cos 90 degrees is
// 6e-17 in floating point, which would add a column); no other angle comes that close to a
// whole number for pictures of any sensible size.
Image rotate_expand(const Image& picture, double degrees);

// The new size that rotate_expand gives a width x height picture.
struct Size {
  int width;
  int height;
  bool operator==(const Size&) const = default;
};
Size rotated_size(int width, int height, double degrees);

// Pastes an RGBA picture onto an RGBA canvas with its top-left corner at (x, y), through the
// picture's own alpha a: 255 copies all four channels, 0 leaves the canvas pixel, in between
// each channel becomes round((canvas * (255 - a) + picture * a) / 255). What falls outside the
// canvas is cut off. Throws Failure ValueError when either is not RGBA.
void paste_through_alpha(Image& canvas, const Image& picture, int x, int y);

}  // namespace vexilo::imaging
