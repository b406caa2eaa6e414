// The header of a raw PNM file: "P4" width height, "P5"/"P6" width height maxval, with
// whitespace and "#" comments between the fields, then one whitespace character before the data.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vexilo::imaging::detail {

struct PnmHeader {
  char kind;  // '4', '5' or '6'
  long long width, height;
  long long maxval;  // 1 for P4
  std::size_t data_at;
};

// None when a field is missing, is no decimal number, runs beyond int or is not ended by
// whitespace, a comment or the file's end, or when maxval lies outside 1 ... 65535.
std::optional<PnmHeader> read_pnm_header(std::string_view file);

}  // namespace vexilo::imaging::detail
