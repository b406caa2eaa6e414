// Numbers are read and written byte by byte in the order asked for: any mark but "II" counts
// as "MM".
#include "jpegmeta/byte_order.h"

namespace jpegmeta {

// The reversed copy is built from the view's reverse iterators, so "abc" gives "cba" and an empty
// view gives an empty string.
Bytes reverse(std::string_view seq) { return Bytes(seq.rbegin(), seq.rend()); }

std::vector<Bytes> unzip(std::string_view seq, std::size_t nr) {
  if (nr < 1) throw ValueError("unzip needs groups of at least one item");
  std::vector<Bytes> groups;
  // substr clips at the end of the view, so "abcde" with nr 2 gives "ab", "cd", "e", and an empty
  // view gives no groups.
  for (std::size_t at = 0; at < seq.size(); at += nr) groups.emplace_back(seq.substr(at, nr));
  return groups;
}

Bytes endian_padd(std::string_view val, std::string_view with) {
  Bytes out;
  out.reserve(val.size() + with.size());
  // ENDIAN is the machine's own order; on a little-endian machine the high-order bytes come last,
  // so the padding goes behind val, and in front of it otherwise.
  if (ENDIAN == "II") {
    out.append(val);
    out.append(with);
  } else {
    out.append(with);
    out.append(val);
  }
  return out;
}

std::uint64_t getNr(std::string_view nrStr, std::string_view endian) {
  if (nrStr.size() > sizeof(std::uint64_t))
    throw ValueError("getNr: " + std::to_string(nrStr.size()) + " bytes are more than 8");
  // Entries read every item of their values through here: the common widths in one step each.
  const auto* bytes = reinterpret_cast<const unsigned char*>(nrStr.data());
  const bool little = detail::isLittle(endian);
  switch (nrStr.size()) {
    case 0:
      return 0;
    case 1:
      return bytes[0];
    case 2:
      return detail::numberOf<2>(bytes, little);
    case 4:
      return detail::numberOf<4>(bytes, little);
    default: {
      std::uint64_t nr = 0;
      const std::size_t n = nrStr.size();
      // Each step shifts in one more byte, taken from the back when little-endian: 01 02 03 gives
      // 0x010203 as "MM" and 0x030201 as "II".
      for (std::size_t k = 0; k < n; ++k) nr = nr << 8 | bytes[little ? n - 1 - k : k];
      return nr;
    }
  }
}

void detail::appendNr(Bytes& out, std::uint64_t nr, Width type, std::string_view endian) {
  const std::size_t width = type.bytes();
  // The width test comes first because shifting a 64-bit number by 64 is undefined; with width 2,
  // 65535 >> 16 is 0 and fits, while 65536 >> 16 is 1 and fails.
  if (width < sizeof nr && nr >> (8 * width) != 0)
    throw ValueError("setNr: " + std::to_string(nr) + " does not fit in " + std::to_string(width) + " bytes");
  const bool little = isLittle(endian);
  char bytes[sizeof nr];
  // Byte k holds bits 8k and up when little-endian; big-endian puts the highest byte first, so
  // 0x0102 at width 2 gives 01 02 as "MM" and 02 01 as "II".
  for (std::size_t k = 0; k < width; ++k) bytes[k] = static_cast<char>(nr >> (8 * (little ? k : width - 1 - k)));
  out.append(bytes, width);
}

Bytes detail::setNr_unsigned(std::uint64_t nr, Width type, std::string_view endian) {
  Bytes out;
  appendNr(out, nr, type, endian);
  return out;
}

}  // namespace jpegmeta
