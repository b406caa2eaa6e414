// The picture type and the nearest-pixel operations: conversion to RGBA, resize, rotation onto
// an enlarged picture, paste through alpha.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "imaging/image.h"
#include "platform/failure.h"

namespace vexilo::imaging {
namespace {

// round(v / 255) for v in 0 ... 255 * 255, without a division.
inline std::uint8_t div255(unsigned v) {
  // Rounded v / 255 by shifts: for v = 255 * 255 = 65025, v becomes 65153, 65153 + 254 = 65407,
  // and 65407 >> 8 = 255.
  v += 128;
  return std::uint8_t((v + (v >> 8)) >> 8);
}

std::string size_text(long long width, long long height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// v rounded to 15 decimals, correctly (the decimal text of the exact binary value, rounded half
// to even, read back).
double round15(double v) {
  // Only sines and cosines in [-1, 1] pass through here, so 64 characters hold the text. Rounding
  // turns cos(-pi/2), about 6e-17, into exactly 0, so quarter turns map onto whole pixels.
  char text[64];
  std::snprintf(text, sizeof text, "%.15f", v);
  return std::strtod(text, nullptr);
}

// The affine map from a point of the turned picture back to the source picture.
struct Affine {
  // The map is ox = a x + b y + c, oy = d x + e y + f.
  double a, b, c, d, e, f;
  void apply(double x, double y, double& ox, double& oy) const {
    ox = a * x + b * y + c;
    oy = d * x + e * y + f;
  }
};

// The angle as a fraction of a whole turn, in [0, 360); 0 for whole turns.
double reduced(double degrees) {
  // fmod keeps the sign of its first argument: -90 gives -90, which becomes 270, and 720 gives 0.
  double r = std::fmod(degrees, 360.0);
  if (r < 0) r += 360.0;
  return r;
}

// The map for a turn of degrees (already reduced) and the new size. Same operations, in the
// same order, for the size and for the sampling, so both agree to the last bit.
Affine rotation(int width, int height, double degrees, Size& size) {
  // Negated because the map goes from the turned picture back to the source.
  const double angle = -(degrees * (std::numbers::pi / 180.0));
  const double cos_a = round15(std::cos(angle)), sin_a = round15(std::sin(angle));
  Affine m{cos_a, sin_a, 0.0, round15(-std::sin(angle)), cos_a, 0.0};
  const double w = width, h = height, cx = w / 2.0, cy = h / 2.0;
  double c, f;
  // c and f make the map fix the source centre: applying it to (cx, cy) gives (cx, cy) back.
  m.apply(-cx, -cy, c, f);
  m.c = c + cx;
  m.f = f + cy;

  // The bounding box of the four corners under the map. For a 90 degree turn of a 4 x 2 picture
  // the corners land at x 1 ... 3 and y -1 ... 3, which gives a 2 x 4 picture.
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  const double corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  for (int i = 0; i < 4; ++i) {
    double x, y;
    m.apply(corners[i][0], corners[i][1], x, y);
    if (i == 0 || x < min_x) min_x = x;
    if (i == 0 || x > max_x) max_x = x;
    if (i == 0 || y < min_y) min_y = y;
    if (i == 0 || y > max_y) max_y = y;
  }
  const double new_w = std::ceil(max_x) - std::floor(min_x);
  const double new_h = std::ceil(max_y) - std::floor(min_y);
  // Compared as doubles, so a huge box is refused before int() could overflow.
  if (new_w * new_h > double(max_image_pixels))
    throw Failure("PictureTooLarge", "a turned picture of " + size_text((long long)new_w, (long long)new_h) +
                                         " pixels is more than this program handles");
  size = {int(new_w), int(new_h)};
  // Moves the map's origin so that the new picture is centred on the old one. For the 4 x 2
  // example, output (0, 0) maps to source (4, 0).
  m.apply(-(new_w - w) / 2.0, -(new_h - h) / 2.0, c, f);
  m.c = c;
  m.f = f;
  return m;
}

// The source pixel index under a sampling point; -1 for anything left of or above the source.
inline int source_index(double v) { return v < 0.0 ? -1 : int(v); }

// With Channels 4 or 3 the memcpy length is a constant. With 0 the channel count is read at run
// time.
template <int Channels>
void rotate_rows(const Image& src, Image& out, const Affine& m) {
  const int sw = src.width, sh = src.height;
  const int c = Channels > 0 ? Channels : src.channels;
  // The source point under the centre of output pixel (0, 0). Each step right adds (a, d) and each
  // row adds (b, e), which is the same as applying the map at every pixel.
  double xo = m.c + m.b * 0.5 + m.a * 0.5;
  double yo = m.f + m.e * 0.5 + m.d * 0.5;
  for (int y = 0; y < out.height; ++y) {
    std::uint8_t* o = out.row(y);
    double xx = xo, yy = yo;
    for (int x = 0; x < out.width; ++x, o += c) {
      const int xi = source_index(xx), yi = source_index(yy);
      // Points outside the source leave the output pixel at the zeros the Image constructor wrote.
      if (xi >= 0 && xi < sw && yi >= 0 && yi < sh) std::memcpy(o, src.row(yi) + std::size_t(xi) * c, c);
      xx += m.a;
      yy += m.d;
    }
    xo += m.b;
    yo += m.e;
  }
}

}  // namespace

// The size check multiplies in 64 bits, so w * h cannot wrap before it is compared. Pixels are
// interleaved row by row, w * h * c bytes, all zero.
Image::Image(int w, int h, int c, std::string m) : width(w), height(h), channels(c), mode(std::move(m)) {
  if (w < 0 || h < 0) throw Failure("ValueError", "a picture cannot be " + size_text(w, h) + " pixels");
  if (c < 1 || c > 4) throw Failure("ValueError", "a picture has 1 to 4 channels, not " + std::to_string(c));
  if (static_cast<long long>(w) * h > max_image_pixels)
    throw Failure("PictureTooLarge", "a picture of " + size_text(w, h) + " pixels is more than this program handles");
  pixels.assign(std::size_t(w) * std::size_t(h) * std::size_t(c), 0);
}

Image new_rgba(int width, int height) { return Image(width, height, 4, "RGBA"); }

// An RGBA picture gives up its pixels without a copy; any other is converted through the const
// overload.
Image to_rgba(Image&& picture) {
  if (picture.is_rgba()) {
    picture.mode = "RGBA";
    return std::move(picture);
  }
  return to_rgba(static_cast<const Image&>(picture));
}

// One channel is copied to R, G and B and made opaque. Two channels are grey and alpha. Three are
// made opaque.
Image to_rgba(const Image& picture) {
  Image out = new_rgba(picture.width, picture.height);
  const std::size_t n = std::size_t(picture.width) * std::size_t(picture.height);
  const std::uint8_t* in = picture.pixels.data();
  std::uint8_t* o = out.pixels.data();
  switch (picture.channels) {
    case 1:
      for (std::size_t i = 0; i < n; ++i, o += 4) o[0] = o[1] = o[2] = in[i], o[3] = 255;
      break;
    case 2:
      for (std::size_t i = 0; i < n; ++i, o += 4, in += 2) o[0] = o[1] = o[2] = in[0], o[3] = in[1];
      break;
    case 3:
      for (std::size_t i = 0; i < n; ++i, o += 4, in += 3) o[0] = in[0], o[1] = in[1], o[2] = in[2], o[3] = 255;
      break;
    case 4:
      if (picture.is_rgba()) {
        std::memcpy(o, in, n * 4);
        break;
      }
      for (std::size_t i = 0; i < n; ++i, o += 4, in += 4) {
        // Four non-RGBA channels are read with the fourth as black: each colour is (255 - K) *
        // (255 - ink) / 255. For ink 128 and K 64 this gives 191 - 96 = 95.
        const unsigned not_black = 255u - in[3];
        for (int k = 0; k < 3; ++k) o[k] = std::uint8_t(not_black - div255(in[k] * not_black));
        o[3] = 255;
      }
      break;
  }
  return out;
}

// Each output pixel takes the source pixel under its centre, floor((2x + 1) * W / 2w). Shrinking 3
// columns to 2 takes columns 0 and 2. Column byte offsets are worked out once, outside the row
// loop.
Image resize_nearest(const Image& picture, int width, int height) {
  if (width <= 0 || height <= 0)
    throw Failure("ValueError", "cannot resize a picture to " + size_text(width, height) + " pixels");
  if (picture.width <= 0 || picture.height <= 0)
    throw Failure("ValueError", "cannot resize a picture of " + size_text(picture.width, picture.height) + " pixels");
  Image out(width, height, picture.channels, picture.mode);
  const int c = picture.channels;
  std::vector<std::size_t> column(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x)
    column[std::size_t(x)] = std::size_t((2LL * x + 1) * picture.width / (2LL * width)) * std::size_t(c);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = picture.row(int((2LL * y + 1) * picture.height / (2LL * height)));
    std::uint8_t* o = out.row(y);
    if (c == 4) {
      for (int x = 0; x < width; ++x, o += 4) std::memcpy(o, src + column[std::size_t(x)], 4);
    } else {
      for (int x = 0; x < width; ++x, o += c) std::memcpy(o, src + column[std::size_t(x)], std::size_t(c));
    }
  }
  return out;
}

// Uses the same rotation() as rotate_expand, so the size always matches the turned picture. A
// whole turn keeps the size. May throw PictureTooLarge.
Size rotated_size(int width, int height, double degrees) {
  const double angle = reduced(degrees);
  if (angle == 0) return {width, height};
  Size size{};
  rotation(width, height, angle, size);
  return size;
}

Image rotate_expand(const Image& picture, double degrees) {
  const double angle = reduced(degrees);
  // A whole turn returns an unchanged copy.
  if (angle == 0) return picture;
  Size size{};
  const Affine m = rotation(picture.width, picture.height, angle, size);
  Image out(size.width, size.height, picture.channels, picture.mode);
  if (picture.width == 0 || picture.height == 0) return out;
  switch (picture.channels) {
    case 4:
      rotate_rows<4>(picture, out, m);
      break;
    case 3:
      rotate_rows<3>(picture, out, m);
      break;
    default:
      rotate_rows<0>(picture, out, m);
      break;
  }
  return out;
}

// Both pictures must be RGBA. x0 ... x1 and y0 ... y1 are the picture's columns and rows that land
// on the canvas: a 10-wide picture at x = -3 on a 5-wide canvas gives columns 3 ... 7, on canvas
// columns 0 ... 4.
void paste_through_alpha(Image& canvas, const Image& picture, int x, int y) {
  if (!canvas.is_rgba() || !picture.is_rgba())
    throw Failure("ValueError", "pasting needs an RGBA picture on an RGBA canvas");
  // The part of the picture that lies on the canvas, in 64 bits so far-off places cannot wrap.
  const long long x0 = std::max(0LL, -static_cast<long long>(x));
  const long long y0 = std::max(0LL, -static_cast<long long>(y));
  const long long x1 = std::min<long long>(picture.width, static_cast<long long>(canvas.width) - x);
  const long long y1 = std::min<long long>(picture.height, static_cast<long long>(canvas.height) - y);
  if (x0 >= x1 || y0 >= y1) return;
  for (long long py = y0; py < y1; ++py) {
    const std::uint8_t* in = picture.row(int(py)) + x0 * 4;
    std::uint8_t* o = canvas.row(int(py + y)) + (x0 + x) * 4;
    for (long long px = x0; px < x1; ++px, in += 4, o += 4) {
      // Opaque pixels are copied and transparent ones skipped. Otherwise all four channels, alpha
      // included, become round((canvas * (255 - a) + picture * a) / 255), whose sum never exceeds
      // 255 * 255, the range div255 is built for.
      const unsigned a = in[3];
      if (a == 255) {
        std::memcpy(o, in, 4);
      } else if (a != 0) {
        const unsigned keep = 255 - a;
        for (int k = 0; k < 4; ++k) o[k] = div255(o[k] * keep + in[k] * a);
      }
    }
  }
}

}  // namespace vexilo::imaging
