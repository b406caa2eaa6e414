// JPEG decoding with libjpeg-turbo: grey, RGB (YCbCr) and CMYK (YCCK), default (accurate)
// DCT and upsampling. A file that ends before its picture data do is a failure, not a picture
// padded with grey as libjpeg would give.
#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <vector>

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

// ---- Decoding to a smaller (or larger) picture by nearest sampling.
//
// Nearest sampling to a quarter of each edge uses one pixel in sixteen, but a full decode
// upsamples and colour-converts them all, which is a third of its time. Instead the planes come
// out of libjpeg as they are after the IDCT (raw data), and each picked pixel is upsampled and
// converted here with libjpeg-turbo's own integer arithmetic (jdsample.c, jdcolor.c), so it is
// the very pixel a full decode gives. Entropy decoding and the IDCT still cover every block.

// YCbCr to RGB in 16-bit fixed point, as libjpeg's tables compute it.
struct YccTables {
  std::array<int, 256> cr_r, cb_b;
  std::array<long, 256> cr_g, cb_g;
  YccTables() {
    constexpr int bits = 16;
    constexpr long half = 1L << (bits - 1);
    auto fix = [](double v) { return long(v * (1L << bits) + 0.5); };
    for (int i = 0, x = -128; i < 256; ++i, ++x) {
      cr_r[std::size_t(i)] = int((fix(1.40200) * x + half) >> bits);
      cb_b[std::size_t(i)] = int((fix(1.77200) * x + half) >> bits);
      cr_g[std::size_t(i)] = -fix(0.71414) * x;
      cb_g[std::size_t(i)] = -fix(0.34414) * x + half;
    }
  }
};

const YccTables& ycc_tables() {
  static const YccTables tables;
  return tables;
}

inline std::uint8_t clamp255(int v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// How libjpeg upsamples one component to the full picture.
enum class Upsample { full, h2v1_fancy, h2v2_fancy, box };

struct Plane {
  Upsample method;
  int h_expand, v_expand;  // full-picture pixels per sample, across and down
  int rows_per_imcu;       // sample rows in one iMCU row
  int width, height;       // samples that hold the picture (downsampled_width, _height)
  JSAMPARRAY ring;         // three iMCU rows of samples, the one being output and both neighbours
  // For each result column: the nearest sample, its horizontal neighbour on the side of the
  // picked pixel and the rounding bias of the fancy filters there.
  int* at;
  int* next;
  JSAMPLE* bias;
  JSAMPLE* line;  // the upsampled samples of one result row
};

struct Sampling {
  Bytes file;
  const PictureInfo* header;
  int width, height;  // of the result
  bool rgba;
  Image* out;
  bool adobe;
  bool done;  // false: a layout this does not handle, for decode_jpeg to do
};

// The sample row k of the plane (k within the three iMCU rows in the ring), clamped to the
// picture as libjpeg's context rows are: the first row above the top, the last below the bottom.
inline const JSAMPLE* sample_row(const Plane& p, long k) {
  k = std::clamp<long>(k, 0, p.height - 1);
  return p.ring[(k / p.rows_per_imcu) % 3 * p.rows_per_imcu + k % p.rows_per_imcu];
}

// The method libjpeg's upsampler picks for a component at full DCT size and with fancy
// upsampling on (its defaults); false for the one this leaves to libjpeg (1 x 2, fancy).
bool choose_upsample(const jpeg_decompress_struct& info, const jpeg_component_info& c, Plane& p) {
  const int h = c.h_samp_factor, v = c.v_samp_factor, hmax = info.max_h_samp_factor, vmax = info.max_v_samp_factor;
  if (hmax % h != 0 || vmax % v != 0) return false;
  p.h_expand = hmax / h;
  p.v_expand = vmax / v;
  p.width = int((long(info.image_width) * h + hmax - 1) / hmax);
  p.height = int((long(info.image_height) * v + vmax - 1) / vmax);
  if (p.h_expand == 1 && p.v_expand == 1)
    p.method = Upsample::full;
  else if (p.h_expand == 2 && p.v_expand == 1)
    p.method = p.width > 2 ? Upsample::h2v1_fancy : Upsample::box;
  else if (p.h_expand == 1 && p.v_expand == 2)
    return false;
  else if (p.h_expand == 2 && p.v_expand == 2)
    p.method = p.width > 2 ? Upsample::h2v2_fancy : Upsample::box;
  else
    p.method = Upsample::box;
  p.rows_per_imcu = v * DCTSIZE;
  return true;
}

void fill_columns(Plane& p, const std::vector<int>& column) {
  for (std::size_t x = 0; x < column.size(); ++x) {
    const int sx = column[x], odd = sx & 1;
    if (p.method == Upsample::full) {
      p.at[x] = sx;
    } else if (p.method == Upsample::box) {
      p.at[x] = sx / p.h_expand;
    } else {
      p.at[x] = sx / 2;
      p.next[x] = odd ? std::min(sx / 2 + 1, p.width - 1) : std::max(sx / 2 - 1, 0);
      if (p.method == Upsample::h2v1_fancy)
        p.bias[x] = JSAMPLE(odd ? 2 : 1);
      else
        p.bias[x] = JSAMPLE(odd ? 7 : 8);
    }
  }
}

// The plane's samples of result row `row`, taken from picture row y, upsampled into p.line.
void upsample_line(Plane& p, int y, int width) {
  const int* at = p.at;
  JSAMPLE* o = p.line;
  switch (p.method) {
    case Upsample::full:
    case Upsample::box: {
      const JSAMPLE* r = sample_row(p, y / p.v_expand);
      for (int x = 0; x < width; ++x) o[x] = r[at[x]];
      break;
    }
    case Upsample::h2v1_fancy: {
      const JSAMPLE* r = sample_row(p, y);
      for (int x = 0; x < width; ++x) o[x] = JSAMPLE((r[at[x]] * 3 + r[p.next[x]] + p.bias[x]) >> 2);
      break;
    }
    case Upsample::h2v2_fancy: {
      const long cy = y / 2;
      const JSAMPLE* near = sample_row(p, cy);
      const JSAMPLE* far = sample_row(p, y & 1 ? cy + 1 : cy - 1);
      for (int x = 0; x < width; ++x) {
        const int a = at[x], n = p.next[x];
        const int here = near[a] * 3 + far[a], there = near[n] * 3 + far[n];
        o[x] = JSAMPLE((here * 3 + there + p.bias[x]) >> 4);
      }
      break;
    }
  }
}

// Writes the result rows whose source rows lie in iMCU rows up to `last` (all when last is
// negative); row is the next result row to write.
void put_rows(const Sampling& job, const jpeg_decompress_struct& info, Plane* planes, int& row, long last) {
  const int h = int(info.image_height), out_h = job.height, w = job.width;
  const long imcu = long(info.max_v_samp_factor) * DCTSIZE;
  const int components = info.num_components;
  const YccTables& t = ycc_tables();
  const int step = job.rgba ? 4 : 3;
  for (; row < out_h; ++row) {
    const int y = int((2LL * row + 1) * h / (2LL * out_h));
    if (last >= 0 && y / imcu > last) return;
    for (int k = 0; k < components; ++k) upsample_line(planes[k], y, w);
    const JSAMPLE* s0 = planes[0].line;
    const JSAMPLE* s1 = components > 1 ? planes[1].line : nullptr;
    const JSAMPLE* s2 = components > 2 ? planes[2].line : nullptr;
    const JSAMPLE* s3 = components > 3 ? planes[3].line : nullptr;
    std::uint8_t* o = job.out->row(row);
    switch (info.jpeg_color_space) {
      case JCS_GRAYSCALE:
        std::copy(s0, s0 + w, o);
        break;
      case JCS_YCbCr:
        for (int x = 0; x < w; ++x, o += step) {
          const int l = s0[x], cb = s1[x], cr = s2[x];
          o[0] = clamp255(l + t.cr_r[std::size_t(cr)]);
          o[1] = clamp255(l + int((t.cb_g[std::size_t(cb)] + t.cr_g[std::size_t(cr)]) >> 16));
          o[2] = clamp255(l + t.cb_b[std::size_t(cb)]);
          if (step == 4) o[3] = 255;
        }
        break;
      case JCS_RGB:
        for (int x = 0; x < w; ++x, o += step) {
          o[0] = s0[x], o[1] = s1[x], o[2] = s2[x];
          if (step == 4) o[3] = 255;
        }
        break;
      case JCS_YCCK:
        for (int x = 0; x < w; ++x, o += 4) {
          const int l = s0[x], cb = s1[x], cr = s2[x];
          o[0] = clamp255(255 - (l + t.cr_r[std::size_t(cr)]));
          o[1] = clamp255(255 - (l + int((t.cb_g[std::size_t(cb)] + t.cr_g[std::size_t(cr)]) >> 16)));
          o[2] = clamp255(255 - (l + t.cb_b[std::size_t(cb)]));
          o[3] = s3[x];
        }
        break;
      default:  // CMYK
        for (int x = 0; x < w; ++x, o += 4) o[0] = s0[x], o[1] = s1[x], o[2] = s2[x], o[3] = s3[x];
        break;
    }
  }
}

// Only plain C objects live in this frame (the picture and the column table are the caller's),
// so the long jump out of libjpeg skips no destructor.
bool run_sampling(Sampling* job, const std::vector<int>* column, Plane* planes, Errors* errors) {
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
  const J_COLOR_SPACE space = info.jpeg_color_space;
  const int wanted = space == JCS_GRAYSCALE                   ? 1
                     : space == JCS_YCbCr || space == JCS_RGB ? 3
                     : space == JCS_CMYK || space == JCS_YCCK ? 4
                                                              : 0;
  bool handled = wanted != 0 && info.num_components == wanted;
  for (int k = 0; handled && k < info.num_components; ++k)
    handled = choose_upsample(info, info.comp_info[k], planes[k]);
  if (!handled) {
    jpeg_destroy_decompress(&info);
    return true;
  }

  info.raw_data_out = TRUE;
  jpeg_start_decompress(&info);
  JSAMPARRAY rows[4];
  for (int k = 0; k < info.num_components; ++k) {
    Plane& p = planes[k];
    const jpeg_component_info& c = info.comp_info[k];
    const auto common = reinterpret_cast<j_common_ptr>(&info);
    p.ring =
        (*info.mem->alloc_sarray)(common, JPOOL_IMAGE, c.width_in_blocks * DCTSIZE, JDIMENSION(3 * p.rows_per_imcu));
    const std::size_t n = std::size_t(job->width);
    p.at = static_cast<int*>((*info.mem->alloc_large)(common, JPOOL_IMAGE, n * sizeof(int)));
    p.next = static_cast<int*>((*info.mem->alloc_large)(common, JPOOL_IMAGE, n * sizeof(int)));
    p.bias = static_cast<JSAMPLE*>((*info.mem->alloc_large)(common, JPOOL_IMAGE, n));
    p.line = static_cast<JSAMPLE*>((*info.mem->alloc_large)(common, JPOOL_IMAGE, n));
    fill_columns(p, *column);
  }
  const long imcu = long(info.max_v_samp_factor) * DCTSIZE;
  const long imcu_rows = (long(info.image_height) + imcu - 1) / imcu;
  int row = 0;
  for (long r = 0; r < imcu_rows; ++r) {
    for (int k = 0; k < info.num_components; ++k) rows[k] = planes[k].ring + r % 3 * planes[k].rows_per_imcu;
    jpeg_read_raw_data(&info, rows, JDIMENSION(imcu));
    // A row's context may lie in the next iMCU row, so each is written one iMCU row late.
    if (r > 0) put_rows(*job, info, planes, row, r - 1);
  }
  put_rows(*job, info, planes, row, -1);
  job->adobe = info.saw_Adobe_marker;
  jpeg_destroy_decompress(&info);
  job->done = true;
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

namespace vexilo::imaging::detail {

std::optional<Image> decode_jpeg_resized(Bytes file, const PictureInfo& header, int width, int height, bool rgba) {
  const bool grey = header.mode == "L", cmyk = header.mode == "CMYK";
  const int channels = grey ? 1 : cmyk || rgba ? 4 : 3;
  Image out(width, height, channels, grey ? "L" : cmyk ? "CMYK" : rgba ? "RGBA" : "RGB");
  std::vector<int> column(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) column[std::size_t(x)] = int((2LL * x + 1) * header.width / (2LL * width));
  Sampling job{file, &header, width, height, rgba, &out, false, false};
  Plane planes[4]{};
  Errors errors{};
  if (!run_sampling(&job, &column, planes, &errors)) decode_error(std::string("JPEG: ") + errors.message);
  if (!job.done) return std::nullopt;
  if (cmyk && job.adobe)
    for (auto& sample : out.pixels) sample = std::uint8_t(255 - sample);
  return out;
}

}  // namespace vexilo::imaging::detail
