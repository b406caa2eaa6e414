/*
 * Compresses rows of pixels to JPEG with libjpeg into one heap buffer that the encoder owns and
 * reuses from call to call. The constructor creates the compressor once and points its error
 * handling at on_error and its output at the callbacks here, which write into Output and grow it
 * by doubling. encode first makes the buffer at least a size guessed from the picture, maps the
 * row layout to a libjpeg colour space, and lets run compress in one pass. The returned span
 * points into that buffer.
 */
#include "imaging/jpeg_encoder.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/jpeg_errors.h"
#include "platform/failure.h"

namespace vexilo::imaging::detail {
namespace {

// Warnings and trace messages are dropped; only errors end a compression.
void on_message(j_common_ptr) {}

// The output goes into one malloc'd buffer that only ever grows; realloc, not a vector, so that
// nothing can throw through libjpeg.
struct Output {
  // This must stay the first member: the callbacks cast info->dest, which points at it, back to
  // Output.
  jpeg_destination_mgr manager;
  std::uint8_t* buffer = nullptr;
  std::size_t capacity = 0;
  std::size_t used = 0;
};

void init_destination(j_compress_ptr info) {
  auto* out = reinterpret_cast<Output*>(info->dest);
  // Each compression writes from the start of the buffer again, over the previous output.
  out->manager.next_output_byte = out->buffer;
  out->manager.free_in_buffer = out->capacity;
}

// Doubles the full buffer and resumes where it stopped: a full 8192-byte buffer becomes 16384
// bytes with writing at byte 8192 and 8192 free. Capacity is never 0 here because encode always
// sets at least 4096.
boolean empty_output_buffer(j_compress_ptr info) {
  auto* out = reinterpret_cast<Output*>(info->dest);
  const std::size_t old = out->capacity;
  auto* grown = static_cast<std::uint8_t*>(std::realloc(out->buffer, old * 2));
  // A failed realloc leaves the old buffer in place, so the destructor still frees it.
  if (!grown) ERREXIT1(info, JERR_OUT_OF_MEMORY, 99);
  out->buffer = grown;
  out->capacity = old * 2;
  out->manager.next_output_byte = grown + old;
  out->manager.free_in_buffer = old;
  return TRUE;
}

void term_destination(j_compress_ptr info) {
  auto* out = reinterpret_cast<Output*>(info->dest);
  // Bytes written is capacity minus what is still free.
  out->used = out->capacity - out->manager.free_in_buffer;
}

}  // namespace

// The compressor's err and dest point into this struct, so it is kept in one place on the heap.
struct JpegEncoder::State {
  jpeg_compress_struct info;
  Errors errors;
  Output output;
};

namespace {

struct Job {
  int width, height;
  J_COLOR_SPACE space;
  int components;
  const std::uint8_t* const* rows;
  unsigned restart;
};

// Only plain C objects live in this frame, so the long jump out of libjpeg skips no destructor.
bool run(jpeg_compress_struct* info, Errors* errors, const Job* job) {
  if (setjmp(errors->escape)) {
    // Aborting resets the compressor so that the next encode can use it again.
    jpeg_abort_compress(info);
    return false;
  }
  info->image_width = JDIMENSION(job->width);
  info->image_height = JDIMENSION(job->height);
  info->input_components = job->components;
  info->in_color_space = job->space;
  // jpeg_set_defaults reads in_color_space, so the colour space must be set before it.
  jpeg_set_defaults(info);
  jpeg_set_quality(info, 75, TRUE);
  // Set after the defaults, which would reset it to 0.
  info->restart_interval = job->restart;
  jpeg_start_compress(info, TRUE);
  jpeg_write_scanlines(info, const_cast<JSAMPARRAY>(job->rows), JDIMENSION(job->height));
  jpeg_finish_compress(info);
  return true;
}

}  // namespace

JpegEncoder::JpegEncoder() : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.info.err = jpeg_std_error(&s.errors.manager);
  s.errors.manager.error_exit = &on_error;
  s.errors.manager.output_message = &on_message;
  // A failure inside jpeg_create_compress jumps back here and becomes an exception.
  if (setjmp(s.errors.escape)) throw Failure("EncodeError", "cannot start libjpeg");
  jpeg_create_compress(&s.info);
  s.output.manager.init_destination = &init_destination;
  s.output.manager.empty_output_buffer = &empty_output_buffer;
  s.output.manager.term_destination = &term_destination;
  s.info.dest = &s.output.manager;
}

JpegEncoder::~JpegEncoder() {
  jpeg_destroy_compress(&state_->info);
  std::free(state_->output.buffer);
}

std::span<const std::uint8_t> JpegEncoder::encode(int width, int height, RowLayout layout,
                                                  const std::uint8_t* const* rows, unsigned restart_mcus) {
  if (width <= 0 || height <= 0)
    throw Failure("EncodeError", "cannot write a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                     " pixels as JPEG: an edge is empty");
  State& s = *state_;
  // Room for a picture that compresses badly, so that growing is rare.
  const std::size_t guess = std::size_t(width) * std::size_t(height) / 2 + 4096;
  // The buffer never shrinks, so a canvas of the same size saved again needs no new allocation.
  if (s.output.capacity < guess) {
    auto* bigger = static_cast<std::uint8_t*>(std::realloc(s.output.buffer, guess));
    if (!bigger) throw Failure("EncodeError", "out of memory");
    s.output.buffer = bigger;
    s.output.capacity = guess;
  }
  // JCS_UNKNOWN is replaced in the switch for each of the four layouts.
  Job job{width, height, JCS_UNKNOWN, 0, rows, restart_mcus};
  switch (layout) {
    case RowLayout::grey:
      job.space = JCS_GRAYSCALE, job.components = 1;
      break;
    case RowLayout::rgb:
      job.space = JCS_RGB, job.components = 3;
      break;
    case RowLayout::rgbx:
      job.space = JCS_EXT_RGBX, job.components = 4;
      break;
    case RowLayout::cmyk:
      job.space = JCS_CMYK, job.components = 4;
      break;
  }
  if (!run(&s.info, &s.errors, &job)) throw Failure("EncodeError", std::string("JPEG: ") + s.errors.message);
  return {s.output.buffer, s.output.used};
}

}  // namespace vexilo::imaging::detail
