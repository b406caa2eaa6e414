// Reading picture files into memory and writing pictures as JPEG.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/picture.h"

namespace vexilo::imaging {

// A header that claims more than this is refused before anything is decoded: no desktop shows
// such a picture, and a broken or hostile file must not make us allocate for it.
inline constexpr int max_decoded_edge = 20000;
inline constexpr long long max_decoded_pixels = 100'000'000;

// Every scan of a progressive JPEG is a pass over the coefficients of the whole picture, and a
// file may hold any number of them: 1,000 scans of 20000 x 5000 pixels took 20 s to decode here,
// the same picture in libjpeg's ten scans 4 s, and refused at its 101st scan 3 s. Encoders
// write a few dozen at most (libjpeg's own progression: 6 for grey, 10 for colour, 18 for
// CMYK); a file with more is broken.
inline constexpr int max_jpeg_scans = 100;

// Decodes the whole picture file at path: BMP (every depth, RLE and bit fields included, by our
// own code), GIF's first frame (giflib), JPEG grey, RGB and CMYK (libjpeg-turbo),
// PNG of every colour type and depth (libpng), raw PBM, PGM and PPM. The picture keeps the mode
// of its header (open_picture); see Image for how each is laid out. Failures (vexilo::Failure):
//   IOError            the file cannot be read (missing, no permission, no regular file)
//   UnsupportedFormat  it is no picture of a known format
//   PictureTooLarge    its header claims more than max_decoded_edge or max_decoded_pixels, or
//                      the file is larger than limits::max_picture_file_bytes
//   DecodeError        its picture data are cut short or broken (a JPEG with more than
//                      max_jpeg_scans scans, a BMP whose palette lacks colours its pixels use)
Image decode_picture(const std::string& path);

// The same, converted to RGBA (to_rgba), decoded straight to RGBA where the codec can.
Image decode_picture_rgba(const std::string& path);

// A picture file read whole into memory, and what its header says (none: no picture of a
// known format).
struct PictureFile {
  std::vector<std::uint8_t> bytes;
  std::optional<PictureInfo> info;
};

// Reads the file at path once. Throws Failure IOError when it cannot be read, PictureTooLarge
// beyond 4 GB.
PictureFile read_picture_file(const std::string& path);
// The same into file, reusing the memory of its bytes: a caller that reads one picture after
// another saves the fresh pages, which cost more than the read itself on these machines.
void read_picture_file(const std::string& path, PictureFile& file);

// decode_picture (rgba: decode_picture_rgba) of that file, then resize_nearest to width x height,
// with the same failures and the same pixels. A JPEG decodes only the rows the sampling picks.
// name: the file's name in messages.
Image decode_resized(const PictureFile& file, const std::string& name, int width, int height, bool rgba);

// The picture as a baseline JPEG of quality 75 (4:2:0, standard tables, a JFIF header and no
// other metadata). Grey ("1", "L") is written as grey, "RGB" and "RGBA" as RGB with the alpha
// dropped, "CMYK" as Adobe CMYK. Throws Failure UnsupportedFormat for a palette ("P"), grey
// with alpha ("LA") or 16-bit grey ("I;16") picture, and EncodeError for an empty edge.
std::vector<std::uint8_t> encode_jpeg(const Image& picture);

// encode_jpeg, then the file at path emptied and written with the result. A picture that
// cannot be encoded leaves the file as it was. Throws Failure IOError when it cannot be written.
void save_jpeg(const Image& picture, const std::string& path);

// Empties the file at path (creating it if need be) and writes bytes into it. Throws Failure
// IOError with the system's message.
void write_file_from_empty(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace vexilo::imaging
