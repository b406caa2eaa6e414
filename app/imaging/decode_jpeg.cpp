// JPEG decoding with libjpeg-turbo: grey, RGB (YCbCr) and CMYK (YCCK), default (accurate)
// DCT and upsampling. A file that ends before its picture data do is a failure, not a picture
// padded with grey as libjpeg would give.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/decoders.h"
#include "imaging/jpeg_errors.h"
#include "platform/failure.h"

namespace vexilo::imaging::detail {
namespace {

// Warnings are quiet, except the one that says the file ended early.
void on_message(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) on_error(info);
}

struct Job {
  Bytes file;
  const PictureInfo* header;
  bool rgba;
  Image* out;
  bool adobe;
};

// Only plain C objects live in this frame (the picture is the caller's), so the long jump out
// of libjpeg skips no destructor.
bool run(Job* job, Errors* errors) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&errors->manager);
  errors->manager.error_exit = &on_error;
  errors->manager.emit_message = &on_message;
  if (setjmp(errors->escape)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, job->file.data(), static_cast<unsigned long>(job->file.size()));
  jpeg_read_header(&info, TRUE);
  if (int(info.image_width) != job->header->width || int(info.image_height) != job->header->height) {
    std::snprintf(errors->message, sizeof errors->message, "JPEG size differs from its header");
    jpeg_destroy_decompress(&info);
    return false;
  }
  int channels = 0;
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      info.out_color_space = JCS_GRAYSCALE;
      channels = 1;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      info.out_color_space = JCS_CMYK;
      channels = 4;
      break;
    default:
      info.out_color_space = job->rgba ? JCS_EXT_RGBA : JCS_RGB;
      channels = job->rgba ? 4 : 3;
      break;
  }
  const char* mode = channels == 1 ? "L" : channels == 3 ? "RGB" : info.out_color_space == JCS_CMYK ? "CMYK" : "RGBA";
  try {
    *job->out = Image(int(info.image_width), int(info.image_height), channels, mode);
  } catch (const std::exception& e) {
    std::snprintf(errors->message, sizeof errors->message, "%s", e.what());
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  JSAMPROW rows[16];
  while (info.output_scanline < info.output_height) {
    int n = 0;
    for (; n < 16 && info.output_scanline + unsigned(n) < info.output_height; ++n)
      rows[n] = job->out->row(int(info.output_scanline) + n);
    jpeg_read_scanlines(&info, rows, JDIMENSION(n));
  }
  job->adobe = info.saw_Adobe_marker;
  // The rest of the file (up to the end marker) holds no pixels; it is not waited for.
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

Image decode_jpeg(Bytes file, const PictureInfo& header, bool rgba) {
  Image out;
  Job job{file, &header, rgba, &out, false};
  Errors errors{};
  if (!run(&job, &errors)) decode_error(std::string("JPEG: ") + errors.message);
  if (out.mode == "CMYK" && job.adobe) {
    // Adobe writes CMYK inverted (0 = full ink); keep 0 = no ink in memory.
    for (auto& sample : out.pixels) sample = std::uint8_t(255 - sample);
  }
  return out;
}

}  // namespace vexilo::imaging::detail
