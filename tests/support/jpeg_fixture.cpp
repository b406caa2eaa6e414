#include "support/jpeg_fixture.h"

#include <cstdlib>

namespace vexilo::test {

std::string encode_jpeg(const JpegSpec& spec, const unsigned char* samples) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(spec.width);
  info.image_height = JDIMENSION(spec.height);
  info.input_components = spec.components;
  info.in_color_space = spec.input;
  jpeg_set_defaults(&info);
  if (spec.stored) jpeg_set_colorspace(&info, *spec.stored);
  for (std::size_t c = 0; c < spec.factors.size(); ++c) {
    info.comp_info[c].h_samp_factor = spec.factors[c].first;
    info.comp_info[c].v_samp_factor = spec.factors[c].second;
  }
  jpeg_set_quality(&info, spec.quality, TRUE);
  if (spec.progressive) jpeg_simple_progression(&info);
  info.restart_interval = spec.restart_interval;
  jpeg_start_compress(&info, TRUE);
  const std::size_t row_bytes = std::size_t(spec.width) * std::size_t(spec.components);
  for (int y = 0; y < spec.height; ++y) {
    JSAMPROW row = const_cast<JSAMPROW>(samples + std::size_t(y) * row_bytes);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<char*>(out), size);
  std::free(out);
  return bytes;
}

}  // namespace vexilo::test
