// GIF decoding with giflib: the first frame on the logical screen, one line at a time (an
// animation's later frames are never read). The transparent index of the frame's graphic
// control block becomes alpha 0; then the picture is RGBA, otherwise RGB.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/decoders.h"
#include "platform/failure.h"

namespace vexilo::imaging::detail {
namespace {

// The in-memory source giflib pulls bytes from; at is the offset of the next unread byte and never
// passes file.size().
struct Reader {
  Bytes file;
  std::size_t at;
};

int on_read(GifFileType* gif, GifByteType* buffer, int length) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  // Copies no more than what is left, taking a negative length as 0: asked for 10 with 4 left, it
  // gives 4 and leaves at on the end.
  const std::size_t n = std::min(std::size_t(std::max(length, 0)), reader->file.size() - reader->at);
  std::memcpy(buffer, reader->file.data() + reader->at, n);
  reader->at += n;
  return int(n);
}

// Lets the unique_ptr close the handle on every way out, including the throw from decode_error; a
// close error is ignored.
struct Closer {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};

[[noreturn]] void gif_error(int code) {
  const char* text = GifErrorString(code);
  // A code giflib has no text for gives "unknown error".
  decode_error(std::string("GIF: ") + (text ? text : "unknown error"));
}

void check(GifFileType* gif, int result) {
  if (result == GIF_ERROR) gif_error(gif->Error);
}

}  // namespace

Image decode_gif(Bytes file, const PictureInfo& header, bool rgba) {
  Reader reader{file, 0};
  int error = 0;
  // On failure DGifOpen gives null and leaves the code in error.
  std::unique_ptr<GifFileType, Closer> owner(DGifOpen(&reader, &on_read, &error));
  if (!owner) gif_error(error);
  GifFileType* gif = owner.get();
  // The logical screen must match the header, whose size the output picture takes.
  if (gif->SWidth != header.width || gif->SHeight != header.height) decode_error("GIF size differs from its header");

  // -1 means no transparency; the last graphic control block before the image descriptor decides
  // it.
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    check(gif, DGifGetRecordType(gif, &type));
    if (type == TERMINATE_RECORD_TYPE) decode_error("GIF holds no picture");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      check(gif, DGifGetExtension(gif, &code, &block));
      // block[0] is the data length, bit 0 of block[1] the transparency flag and block[4] the
      // index; a block with the flag clear turns transparency off again.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) transparent = (block[1] & 1) ? block[4] : -1;
      while (block) check(gif, DGifGetExtensionNext(gif, &block));
      continue;
    }
    if (type == IMAGE_DESC_RECORD_TYPE) break;
  }
  check(gif, DGifGetImageDesc(gif));

  const GifImageDesc& frame = gif->Image;
  // A frame's own palette is used before the global one.
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  // Transparency alone gives four channels while the mode stays "P".
  const int channels = rgba || transparent >= 0 ? 4 : 3;
  Image out(header.width, header.height, channels, rgba ? "RGBA" : "P");
  auto colour = [&](int index, std::uint8_t* o) {
    // An index beyond the palette is black; with no palette at all, the index is taken as grey.
    if (map && index < map->ColorCount) {
      o[0] = map->Colors[index].Red, o[1] = map->Colors[index].Green, o[2] = map->Colors[index].Blue;
    } else if (!map) {
      o[0] = o[1] = o[2] = std::uint8_t(index);
    } else {
      o[0] = o[1] = o[2] = 0;
    }
    if (channels == 4) o[3] = index == transparent ? 0 : 255;
  };

  // Outside the frame: transparent when the picture has transparency, else the background.
  if (transparent < 0) {
    std::uint8_t background[4];
    // With transparency the canvas is left all zero, so outside the frame is transparent black.
    colour(gif->SBackGroundColor, background);
    for (std::size_t i = 0; i < out.pixels.size(); i += std::size_t(channels))
      std::memcpy(&out.pixels[i], background, std::size_t(channels));
  }

  if (frame.Width <= 0 || frame.Height <= 0) return out;
  std::vector<GifPixelType> line(std::size_t(frame.Width));
  auto put = [&](int y) {
    // Every line is read, even one off the canvas, because giflib gives the lines only in order.
    check(gif, DGifGetLine(gif, line.data(), frame.Width));
    const int row = frame.Top + y;
    if (row < 0 || row >= out.height) return;
    for (int x = 0; x < frame.Width; ++x) {
      const int column = frame.Left + x;
      if (column < 0 || column >= out.width) continue;
      colour(line[std::size_t(x)], out.row(row) + std::size_t(column) * std::size_t(channels));
    }
  };
  if (frame.Interlace) {
    // The four interlace passes: a 5-line frame is read as rows 0, 4, 2, 1, 3.
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < frame.Height; y += step[pass]) put(y);
  } else {
    for (int y = 0; y < frame.Height; ++y) put(y);
  }
  return out;
}

}  // namespace vexilo::imaging::detail
