/*
 * Encodes test JPEGs into memory with libjpeg. encode_jpeg configures a compressor from a JpegSpec
 * (colour spaces, sampling factors, quality, restart interval and progression) and returns the
 * finished file as bytes. For progressive output with a scan count, scan_script builds a scan list
 * by refining each AC coefficient bit by bit, truncated at the requested count.
 */
#include "support/jpeg_fixture.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace vexilo::test {
namespace {

// libjpeg's encoder takes a successive approximation of at most 10 bits for 8-bit samples.
constexpr int lowest_first_bit = 10;
// Each AC coefficient gets a first scan at bit 10 plus refinements at bits 9 down to 0, which
// makes 11 scans.
constexpr int scans_per_coefficient = lowest_first_bit + 1;

// One DC scan plus 63 AC coefficients × components × 11 scans. Grey gives 1 + 63·11 = 694 and
// colour gives 1 + 63·3·11 = 2080.
int scans_at_most(int components) { return 1 + (DCTSIZE2 - 1) * components * scans_per_coefficient; }

// One interleaved DC scan, then AC coefficient 1 of each component (a first scan at bit 10 and
// its refinements down to bit 0), coefficient 2, and so on, cut off after count scans.
std::vector<jpeg_scan_info> scan_script(int components, int count) {
  if (count < 1 || count > scans_at_most(components))
    throw std::invalid_argument("no scan script of " + std::to_string(count) + " scans");
  std::vector<jpeg_scan_info> script;
  jpeg_scan_info dc{};
  dc.comps_in_scan = components;
  for (int c = 0; c < components; ++c) dc.component_index[c] = c;
  script.push_back(dc);
  for (int k = 1; k < DCTSIZE2; ++k)
    for (int c = 0; c < components; ++c)
      for (int bit = lowest_first_bit; bit >= 0; --bit) {
        // The count is checked before each AC scan, so the script ends at exactly count scans. A
        // count of 1 gives the DC scan alone.
        if (int(script.size()) == count) return script;
        jpeg_scan_info ac{};
        ac.comps_in_scan = 1;
        ac.component_index[0] = c;
        ac.Ss = ac.Se = k;
        // Ah is the bit of the previous pass for the same coefficient. The first pass has Ah 0 and
        // Al 10, and the next has Ah 10 and Al 9.
        ac.Ah = bit == lowest_first_bit ? 0 : bit + 1;
        ac.Al = bit;
        script.push_back(ac);
      }
  return script;
}

}  // namespace

std::string encode_jpeg(const JpegSpec& spec, const unsigned char* samples) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest allocates out and sets size once compression finishes. out is released with free
  // after copying.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(spec.width);
  info.image_height = JDIMENSION(spec.height);
  info.input_components = spec.components;
  info.in_color_space = spec.input;
  // jpeg_set_defaults reads in_color_space and input_components, so these must be set first. The
  // calls that follow then override the defaults.
  jpeg_set_defaults(&info);
  if (spec.stored) jpeg_set_colorspace(&info, *spec.stored);
  // Sampling factors are set after jpeg_set_colorspace, which resets each component's factors.
  for (std::size_t c = 0; c < spec.factors.size(); ++c) {
    info.comp_info[c].h_samp_factor = spec.factors[c].first;
    info.comp_info[c].v_samp_factor = spec.factors[c].second;
  }
  jpeg_set_quality(&info, spec.quality, TRUE);
  std::vector<jpeg_scan_info> script;
  if (spec.progressive && spec.scans > 0) {
    // script lives until the function returns, so scan_info stays valid through
    // jpeg_finish_compress.
    script = scan_script(spec.components, spec.scans);
    info.scan_info = script.data();
    info.num_scans = int(script.size());
  } else if (spec.progressive) {
    jpeg_simple_progression(&info);
  }
  info.restart_interval = spec.restart_interval;
  jpeg_start_compress(&info, TRUE);
  const std::size_t row_bytes = std::size_t(spec.width) * std::size_t(spec.components);
  for (int y = 0; y < spec.height; ++y) {
    // libjpeg takes non-const rows, so the const is cast away.
    JSAMPROW row = const_cast<JSAMPROW>(samples + std::size_t(y) * row_bytes);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The bytes are copied into a string before the libjpeg buffer is freed.
  std::string bytes(reinterpret_cast<char*>(out), size);
  std::free(out);
  return bytes;
}

}  // namespace vexilo::test
