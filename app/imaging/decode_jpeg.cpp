// JPEG decoding with libjpeg-turbo: grey, RGB (YCbCr) and CMYK (YCCK), default (accurate)
// DCT and upsampling. A file that ends before its picture data do is a failure, not a picture
// padded with grey as libjpeg would give.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/codec.h"
#include "imaging/decoders.h"
#include "imaging/jpeg_errors.h"
#include "platform/failure.h"

namespace vexilo::imaging::detail {
namespace {

// Warnings are quiet, except the one that says the file ended early.
void on_message(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) on_error(info);
}

jpeg_error_mgr* error_manager(Errors* errors) {
  jpeg_error_mgr* manager = jpeg_std_error(&errors->manager);
  manager->error_exit = &on_error;
  manager->emit_message = &on_message;
  return manager;
}

// libjpeg calls this before each piece of input it takes in, so a scan past the bound is
// refused as soon as it begins, before it is decoded.
void refuse_too_many_scans(j_common_ptr info) {
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= max_jpeg_scans) return;
  auto* errors = reinterpret_cast<Errors*>(info->err);
  std::snprintf(errors->message, sizeof errors->message, "more than %d scans", max_jpeg_scans);
  std::longjmp(errors->escape, 1);
}

// Creates the decompressor on file, watched by progress, and reads its header; a failure
// jumps to the caller's escape. A size other than the header's found before is refused here,
// the decompressor destroyed.
bool read_header(jpeg_decompress_struct* info, jpeg_progress_mgr* progress, Bytes file, const PictureInfo& header,
                 Errors* errors) {
  jpeg_create_decompress(info);
  progress->progress_monitor = &refuse_too_many_scans;
  info->progress = progress;
  jpeg_mem_src(info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(info, TRUE);
  if (int(info->image_width) == header.width && int(info->image_height) == header.height) return true;
  std::snprintf(errors->message, sizeof errors->message, "JPEG size differs from its header");
  jpeg_destroy_decompress(info);
  return false;
}

// Adobe writes CMYK inverted (0 = full ink); in memory 0 is no ink.
void undo_adobe_inversion(Image& picture) {
  for (auto& sample : picture.pixels) sample = std::uint8_t(255 - sample);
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
  jpeg_progress_mgr progress{};
  info.err = error_manager(errors);
  if (setjmp(errors->escape)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  if (!read_header(&info, &progress, job->file, *job->header, errors)) return false;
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
  // A multi-scan file is read whole here, so one refused on the way has no pixels made for it.
  jpeg_start_decompress(&info);
  try {
    *job->out = Image(int(info.image_width), int(info.image_height), channels, mode);
  } catch (const std::exception& e) {
    std::snprintf(errors->message, sizeof errors->message, "%s", e.what());
    jpeg_destroy_decompress(&info);
    return false;
  }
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

// ---- Decoding to a smaller (or larger) picture by nearest sampling.
//
// Nearest sampling to a quarter of the height uses one row in four. Only those rows are read;
// jpeg_skip_scanlines passes over the others without their colour conversion (and without
// upsampling or IDCT for whole iMCU rows it skips). Entropy decoding still covers every block,
// so a file cut short anywhere fails as in a whole decode. Converting only the picked pixels
// (raw planes, upsampled and converted here) was measured no faster than libjpeg-turbo's SIMD
// on the picked rows.

struct Sampling {
  Bytes file;
  const PictureInfo* header;
  int width, height;  // of the result
  bool rgba;
  Image* out;
  bool adobe;
};

// Whether libjpeg's upsampler works with the rows above and below (fancy upsampling of a
// component halved down, at full DCT size, as jinit_upsampler picks it).
bool needs_context_rows(const jpeg_decompress_struct& info) {
  for (int k = 0; k < info.num_components; ++k) {
    const jpeg_component_info& c = info.comp_info[k];
    if (info.max_h_samp_factor % c.h_samp_factor != 0 || info.max_v_samp_factor % c.v_samp_factor != 0) continue;
    const int h = info.max_h_samp_factor / c.h_samp_factor, v = info.max_v_samp_factor / c.v_samp_factor;
    const long width = (long(info.image_width) * c.h_samp_factor + info.max_h_samp_factor - 1) / info.max_h_samp_factor;
    if ((h == 2 && v == 2 && width > 2) || (h == 1 && v == 2)) return true;
  }
  return false;
}

// Only plain C objects live in this frame (the picture and the column table are the caller's),
// so the long jump out of libjpeg skips no destructor.
bool run_skipping(Sampling* job, const std::vector<int>* column, Errors* errors) {
  jpeg_decompress_struct info;
  jpeg_progress_mgr progress{};
  info.err = error_manager(errors);
  if (setjmp(errors->escape)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  if (!read_header(&info, &progress, job->file, *job->header, errors)) return false;
  const int channels = job->out->channels;
  info.out_color_space = channels == 1              ? JCS_GRAYSCALE
                         : job->out->mode == "CMYK" ? JCS_CMYK
                         : job->rgba                ? JCS_EXT_RGBA
                                                    : JCS_RGB;
  jpeg_start_decompress(&info);
  JSAMPARRAY line = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                              info.output_width * JDIMENSION(channels), 1);
  // Without context rows, libjpeg-turbo 2.1 skips correctly only from one row group to another
  // (its issue 915), so there skips start and end on a row group and the rows between are read
  // and dropped.
  const JDIMENSION group = JDIMENSION(info.max_v_samp_factor);
  const bool context = needs_context_rows(info);
  auto advance_to = [&](JDIMENSION wanted) {
    const JDIMENSION to = context ? wanted : wanted / group * group;
    if (to > info.output_scanline && (context || info.output_scanline % group == 0))
      jpeg_skip_scanlines(&info, to - info.output_scanline);
    while (info.output_scanline < wanted) jpeg_read_scanlines(&info, line, 1);
  };
  const int h = int(info.output_height);
  int last = -1;
  for (int row = 0; row < job->height; ++row) {
    const int y = int((2LL * row + 1) * h / (2LL * job->height));
    std::uint8_t* o = job->out->row(row);
    if (y == last) {
      std::memcpy(o, job->out->row(row - 1), job->out->stride());
      continue;
    }
    advance_to(JDIMENSION(y));
    jpeg_read_scanlines(&info, line, 1);
    last = y;
    const JSAMPLE* in = line[0];
    const int* at = column->data();
    switch (channels) {
      case 1:
        for (int x = 0; x < job->width; ++x) o[x] = in[at[x]];
        break;
      case 3:
        for (int x = 0; x < job->width; ++x, o += 3) std::memcpy(o, in + std::size_t(at[x]) * 3, 3);
        break;
      default:
        for (int x = 0; x < job->width; ++x, o += 4) std::memcpy(o, in + std::size_t(at[x]) * 4, 4);
        break;
    }
  }
  // The rest is decoded too, so that a file cut short there fails as a whole decode does; a
  // skip to the very end would decode nothing.
  advance_to(info.output_height - 1);
  jpeg_read_scanlines(&info, line, 1);
  job->adobe = info.saw_Adobe_marker;
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

Image decode_jpeg(Bytes file, const PictureInfo& header, bool rgba) {
  Image out;
  Job job{file, &header, rgba, &out, false};
  Errors errors{};
  if (!run(&job, &errors)) decode_error(std::string("JPEG: ") + errors.message);
  if (out.mode == "CMYK" && job.adobe) undo_adobe_inversion(out);
  return out;
}

Image decode_jpeg_resized(Bytes file, const PictureInfo& header, int width, int height, bool rgba) {
  const bool grey = header.mode == "L", cmyk = header.mode == "CMYK";
  const int channels = grey ? 1 : cmyk || rgba ? 4 : 3;
  Image out(width, height, channels, grey ? "L" : cmyk ? "CMYK" : rgba ? "RGBA" : "RGB");
  std::vector<int> column(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) column[std::size_t(x)] = int((2LL * x + 1) * header.width / (2LL * width));
  Sampling job{file, &header, width, height, rgba, &out, false};
  Errors errors{};
  if (!run_skipping(&job, &column, &errors)) decode_error(std::string("JPEG: ") + errors.message);
  if (cmyk && job.adobe) undo_adobe_inversion(out);
  return out;
}

}  // namespace vexilo::imaging::detail
