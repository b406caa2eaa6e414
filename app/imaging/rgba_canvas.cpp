/*
 * Keeps an RGBA image next to a JPEG of it that is cut into restart-interval pieces, so that
 * saving after a paste encodes only the pieces the paste reached. paste blends into the image and
 * widens a rectangle of touched pieces. jpeg() encodes that rectangle alone as a small picture
 * with the same restart interval and splits its scan at the restart markers into per-piece data.
 * It then joins every piece behind a header taken from the first, whole-canvas encode, with the
 * restart markers numbered again. Construction marks every piece touched, so the first jpeg() call
 * encodes the whole canvas.
 */
#include "imaging/rgba_canvas.h"

#include <algorithm>
#include <vector>

#include "imaging/jpeg_encoder.h"
#include "platform/failure.h"

namespace vexilo::imaging {
namespace {

// The pixel grid of the encoder's MCUs. A piece of interval MCUs is therefore interval * 16 pixels
// wide.
constexpr int block = 16;              // one 4:2:0 MCU is 16 x 16 pixels
constexpr unsigned widest_piece = 16;  // MCUs per restart interval at most

[[noreturn]] void broken(const char* what) { throw Failure("EncodeError", std::string("canvas JPEG: ") + what); }

// JPEG segment lengths are big-endian.
unsigned read16(const std::uint8_t* p) { return unsigned(p[0]) << 8 | p[1]; }
void write16(std::uint8_t* p, unsigned v) {
  p[0] = std::uint8_t(v >> 8);
  p[1] = std::uint8_t(v);
}

}  // namespace

struct RgbaCanvas::Pieces {
  detail::JpegEncoder encoder;
  int mcus_x = 0;
  unsigned interval = 1;  // MCUs per piece; divides mcus_x, so pieces never straddle rows
  int columns = 0, rows = 0;
  std::vector<std::vector<std::uint8_t>> coded;  // entropy-coded data of each piece
  std::vector<std::uint8_t> header;              // SOI up to the end of SOS, for the whole canvas
  // Pieces to encode again: columns [x0, x1) and rows [y0, y1); empty when x0 >= x1.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // The assembled JPEG; jpeg() hands out a span into it.
  std::vector<std::uint8_t> file;
  bool file_current = false;
  std::vector<const std::uint8_t*> row_pointers;

  // interval is the largest divisor of mcus_x that is at most 16. Width 1000 gives 63 MCUs,
  // interval 9 and 7 columns. Width 0 gives interval 1 and no columns.
  Pieces(int width, int height) {
    mcus_x = (width + block - 1) / block;
    for (unsigned d = std::min<unsigned>(widest_piece, unsigned(std::max(mcus_x, 1))); d >= 1; --d) {
      if (unsigned(mcus_x) % d == 0) {
        interval = d;
        break;
      }
    }
    columns = mcus_x / int(interval);
    rows = (height + block - 1) / block;
    coded.resize(std::size_t(columns) * std::size_t(rows));
    touch_all();
  }

  int piece_width() const { return int(interval) * block; }

  void touch_all() {
    x0 = y0 = 0;
    x1 = columns;
    y1 = rows;
    file_current = false;
  }

  // The pixels [px0, px1) x [py0, py1) have changed.
  void touch(int px0, int py0, int px1, int py1) {
    if (px0 >= px1 || py0 >= py1) return;
    // With interval 9 a piece is 144 pixels wide, so pixels 100 ... 300 touch piece columns 0 ...
    // 2.
    const int cx0 = px0 / piece_width(), cx1 = (px1 + piece_width() - 1) / piece_width();
    const int cy0 = py0 / block, cy1 = (py1 + block - 1) / block;
    // A second touch widens the rectangle to the bounding box of both. Untouched pieces inside it
    // are encoded again, from the same pixels.
    if (x0 >= x1) {
      x0 = cx0, y0 = cy0, x1 = cx1, y1 = cy1;
    } else {
      x0 = std::min(x0, cx0), y0 = std::min(y0, cy0), x1 = std::max(x1, cx1), y1 = std::max(y1, cy1);
    }
    file_current = false;
  }

  // Encodes the touched pieces as one picture with the same restart interval and takes its
  // entropy-coded data apart at the restart markers.
  void encode_touched(const Image& image) {
    if (x0 >= x1) return;
    const int left = x0 * piece_width(), right = std::min(image.width, x1 * piece_width());
    const int top = y0 * block, bottom = std::min(image.height, y1 * block);
    row_pointers.resize(std::size_t(bottom - top));
    // The rows start at a piece boundary, which is a multiple of 16 pixels, so the small picture's
    // MCU grid lines up with the canvas grid.
    for (int y = top; y < bottom; ++y) row_pointers[std::size_t(y - top)] = image.row(y) + std::size_t(left) * 4;
    const auto out = encoder.encode(right - left, bottom - top, detail::RowLayout::rgbx, row_pointers.data(), interval);
    const std::uint8_t* b = out.data();
    const std::size_t n = out.size();

    // Walk the markers up to the start of scan.
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8) broken("no start of image");
    std::size_t at = 2, frame = 0, scan_start = 0;
    while (!scan_start) {
      if (at + 4 > n || b[at] != 0xFF) broken("bad marker");
      const std::size_t length = read16(b + at + 2);
      if (b[at + 1] == 0xC0) frame = at;
      if (b[at + 1] == 0xDA) scan_start = at + 2 + length;
      at += 2 + length;
    }
    if (!frame || scan_start > n - 2 || b[n - 2] != 0xFF || b[n - 1] != 0xD9) broken("unexpected layout");
    // Only the first encode, which always covers the whole canvas, supplies the header. The
    // frame's height and width sit 5 and 7 bytes past its marker.
    if (header.empty()) {
      header.assign(b, b + scan_start);
      write16(header.data() + frame + 5, unsigned(image.height));
      write16(header.data() + frame + 7, unsigned(image.width));
    }

    const int across = x1 - x0;
    const std::size_t expected = std::size_t(across) * std::size_t(y1 - y0);
    std::size_t count = 0, start = scan_start;
    // Because interval divides mcus_x, restart interval k of the small picture is one piece: row
    // y0 + k / across, column x0 + k % across. With across = 3, k = 4 is the piece one row down
    // and one column right of (x0, y0).
    auto store = [&](std::size_t end) {
      if (count >= expected) broken("too many restart intervals");
      const int r = y0 + int(count) / across, c = x0 + int(count) % across;
      coded[std::size_t(r) * std::size_t(columns) + std::size_t(c)].assign(b + start, b + end);
      ++count;
    };
    const std::size_t end = n - 2;
    // FF 00 is a stuffed byte. FF D0 ... D7 ends a piece, counting 0 to 7 and round again. The
    // last piece runs up to the final FF D9.
    for (std::size_t i = scan_start; i + 1 < end;) {
      if (b[i] != 0xFF) {
        ++i;
        continue;
      }
      const std::uint8_t marker = b[i + 1];
      if (marker >= 0xD0 && marker <= 0xD7) {
        if (marker != 0xD0 + count % 8) broken("restart markers out of order");
        store(i);
        start = i + 2;
      }
      i += 2;  // a marker, or a stuffed 0xFF 0x00
    }
    store(end);
    if (count != expected) broken("too few restart intervals");
    // Clears the touched rectangle to empty.
    x0 = x1 = y0 = y1 = 0;
  }

  // A piece's restart marker in the small encode differs from its place in the whole file, so
  // markers are written again from the global index: piece 9 is followed by FF D1. No marker
  // follows the last piece.
  void assemble() {
    file.assign(header.begin(), header.end());
    const std::size_t total = coded.size();
    for (std::size_t i = 0; i < total; ++i) {
      file.insert(file.end(), coded[i].begin(), coded[i].end());
      if (i + 1 < total) {
        file.push_back(0xFF);
        file.push_back(std::uint8_t(0xD0 + i % 8));
      }
    }
    file.push_back(0xFF);
    file.push_back(0xD9);
    file_current = true;
  }
};

RgbaCanvas::RgbaCanvas(int width, int height)
    : image_(new_rgba(width, height)), pieces_(std::make_unique<Pieces>(width, height)) {}
RgbaCanvas::RgbaCanvas(RgbaCanvas&&) noexcept = default;
RgbaCanvas& RgbaCanvas::operator=(RgbaCanvas&&) noexcept = default;
RgbaCanvas::~RgbaCanvas() = default;

// Marks as touched the pasted rectangle clipped to the canvas, worked out in 64 bits, even where
// the pasted pixels are transparent. A paste wholly off the canvas touches nothing.
void RgbaCanvas::paste(const Image& rgba, int x, int y) {
  paste_through_alpha(image_, rgba, x, y);
  const long long left = std::max<long long>(0, x), top = std::max<long long>(0, y);
  const long long right = std::min<long long>(image_.width, static_cast<long long>(x) + rgba.width);
  const long long bottom = std::min<long long>(image_.height, static_cast<long long>(y) + rgba.height);
  if (left < right && top < bottom) pieces_->touch(int(left), int(top), int(right), int(bottom));
}

// An empty edge is refused before any encoding. On failure every piece is marked touched, so the
// next call encodes the whole canvas again.
std::span<const std::uint8_t> RgbaCanvas::jpeg() {
  if (image_.width <= 0 || image_.height <= 0)
    throw Failure("EncodeError", "cannot write a picture of " + std::to_string(image_.width) + " x " +
                                     std::to_string(image_.height) + " pixels as JPEG: an edge is empty");
  if (!pieces_->file_current) {
    try {
      pieces_->encode_touched(image_);
    } catch (...) {
      // Pieces may be half replaced: encode everything next time.
      pieces_->touch_all();
      throw;
    }
    pieces_->assemble();
  }
  return pieces_->file;
}

unsigned RgbaCanvas::restart_interval() const { return pieces_->interval; }

}  // namespace vexilo::imaging
