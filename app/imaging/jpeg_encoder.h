// One libjpeg-turbo compressor and its output buffer, kept for reuse so that saving the same
// canvas again and again allocates nothing new; internal to the imaging library.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace vexilo::imaging::detail {

enum class RowLayout { grey, rgb, rgbx, cmyk };  // rgbx: RGBA rows, the fourth byte ignored

class JpegEncoder {
 public:
  JpegEncoder();
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  // Baseline, quality 75, libjpeg's defaults otherwise (4:2:0 for colour, standard Huffman
  // tables, accurate DCT, a JFIF header; CMYK with an Adobe marker, samples as given). rows
  // holds height row pointers. restart_mcus: a restart marker after every so many 16 x 16
  // blocks, 0 for none. The bytes stay valid until the next call. Throws Failure EncodeError.
  std::span<const std::uint8_t> encode(int width, int height, RowLayout layout, const std::uint8_t* const* rows,
                                       unsigned restart_mcus = 0);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vexilo::imaging::detail
