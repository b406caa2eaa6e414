// Test JPEGs encoded in memory with libjpeg-turbo, as any caller of the library would.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace vexilo::test {

struct JpegSpec {
  JpegSpec(int w, int h, int c = 3, J_COLOR_SPACE in = JCS_RGB) : width(w), height(h), components(c), input(in) {}
  int width;
  int height;
  int components;
  J_COLOR_SPACE input;
  std::optional<J_COLOR_SPACE> stored;       // the colour space in the file, when not libjpeg's default
  std::vector<std::pair<int, int>> factors;  // h and v sampling of each component; empty: libjpeg's
  int quality = 75;
  bool progressive = false;
  // With progressive: this many scans instead of libjpeg's usual ten or so: one DC scan, then
  // for each AC coefficient of each component a first scan and its ten refinements, so at most
  // 694 for grey and 2080 for colour.
  int scans = 0;
  unsigned restart_interval = 0;
};

// samples: the rows back to back, spec.components bytes a pixel.
std::string encode_jpeg(const JpegSpec& spec, const unsigned char* samples);

}  // namespace vexilo::test
