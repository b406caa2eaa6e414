// An RGBA canvas that is pasted onto again and again and saved as JPEG after every paste.
//
// Its JPEG is kept in pieces: one restart interval for every 16 rows by (up to) 256 columns.
// The pieces depend only on their own pixels, so a save encodes again just the pieces that a
// paste touched and strings them together with the rest. The file is byte for byte what one
// libjpeg-turbo encode of the whole canvas with that restart interval gives: baseline,
// quality 75, alpha dropped; restart markers change no decoded pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "imaging/image.h"

namespace vexilo::imaging {

class RgbaCanvas {
 public:
  // Every pixel (0, 0, 0, 0). Throws Failure as Image does.
  RgbaCanvas(int width, int height);
  RgbaCanvas(RgbaCanvas&&) noexcept;
  RgbaCanvas& operator=(RgbaCanvas&&) noexcept;
  ~RgbaCanvas();

  int width() const { return image_.width; }
  int height() const { return image_.height; }
  const Image& picture() const { return image_; }

  // paste_through_alpha onto the canvas at (x, y).
  void paste(const Image& rgba, int x, int y);

  // The whole canvas as JPEG; valid until the next paste. Throws Failure EncodeError (an empty
  // edge among them).
  std::span<const std::uint8_t> jpeg();

  // The restart interval of that JPEG, in 16 x 16 blocks.
  unsigned restart_interval() const;

 private:
  struct Pieces;
  Image image_;
  std::unique_ptr<Pieces> pieces_;
};

}  // namespace vexilo::imaging
