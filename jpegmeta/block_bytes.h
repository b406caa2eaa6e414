// Helpers of the EXIF block's readers and writers, not part of the library's interface.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace jpegmeta::detail {

// The bytes [at, at + n) of data that exist.
inline std::string_view clip(std::string_view data, std::uint64_t at, std::uint64_t n) {
  if (at >= data.size()) return {};
  return {data.data() + at, static_cast<std::size_t>(std::min<std::uint64_t>(n, data.size() - at))};
}

// A number as "0x" and lower-case hexadecimal digits, as the debug lines print offsets.
inline std::string hex(std::uint64_t number) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(number));
  return text;
}

}  // namespace jpegmeta::detail
