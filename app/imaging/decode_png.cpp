// PNG decoding with libpng: every colour type and depth, palettes and low depths expanded to
// 8 bits, tRNS turned into alpha, 16-bit samples scaled to 8 bits (rounded), Adam7 handled.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "imaging/codec.h"
#include "imaging/decoders.h"
#include "platform/failure.h"

namespace vexilo::imaging::detail {
namespace {

struct Job {
  Bytes file;
  std::size_t at;
  const PictureInfo* header;
  bool rgba;
  Image* out;
  std::vector<png_bytep>* rows;
  char message[200];
};

void on_error(png_structp png, png_const_charp message) {
  auto* job = static_cast<Job*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep data, png_size_t length) {
  auto* job = static_cast<Job*>(png_get_io_ptr(png));
  if (job->file.size() - job->at < length) png_error(png, "picture data cut short");
  std::memcpy(data, job->file.data() + job->at, length);
  job->at += length;
}

// Only plain C objects live in this frame, so the long jump out of libpng skips no destructor.
bool run(Job* job) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, &on_error, &on_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_set_user_limits(png, max_decoded_edge, max_decoded_edge);
  png_set_read_fn(png, job, &on_read);
  png_read_info(png, info);
  if (int(png_get_image_width(png, info)) != job->header->width ||
      int(png_get_image_height(png, info)) != job->header->height)
    png_error(png, "size differs from its header");
  png_set_expand(png);
  png_set_scale_16(png);
  if (job->rgba) {
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  if (channels < 1 || channels > 4 || png_get_rowbytes(png, info) != std::size_t(job->header->width) * channels)
    png_error(png, "unexpected sample layout");
  bool allocated = true;
  try {
    *job->out = Image(job->header->width, job->header->height, channels, job->rgba ? "RGBA" : job->header->mode);
    job->rows->resize(std::size_t(job->header->height));
  } catch (const std::exception&) {
    allocated = false;  // no long jump out of a handler: the exception must end first
  }
  if (!allocated) png_error(png, "out of memory");
  for (int y = 0; y < job->header->height; ++y) (*job->rows)[std::size_t(y)] = job->out->row(y);
  png_read_image(png, job->rows->data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

Image decode_png(Bytes file, const PictureInfo& header, bool rgba) {
  Image out;
  std::vector<png_bytep> rows;
  Job job{file, 0, &header, rgba, &out, &rows, {}};
  if (!run(&job)) decode_error(std::string("PNG: ") + (job.message[0] ? job.message : "cannot start libpng"));
  return out;
}

}  // namespace vexilo::imaging::detail
