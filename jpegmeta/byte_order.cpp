// Numbers are read and written in the machine's own order and the bytes reversed whenever the
// requested order differs from it.
#include "jpegmeta/byte_order.h"

#include <algorithm>
#include <cstring>

namespace jpegmeta {
namespace {

// Any mark but "II" counts as "MM". Read byte by byte: every number read comes through here.
bool is_machine_order(std::string_view endian) {
  const bool little = endian.size() == 2 && endian[0] == 'I' && endian[1] == 'I';
  return little == (std::endian::native == std::endian::little);
}

}  // namespace

Bytes reverse(std::string_view seq) { return Bytes(seq.rbegin(), seq.rend()); }

std::vector<Bytes> unzip(std::string_view seq, std::size_t nr) {
  if (nr < 1) throw ValueError("unzip needs groups of at least one item");
  std::vector<Bytes> groups;
  for (std::size_t at = 0; at < seq.size(); at += nr) groups.emplace_back(seq.substr(at, nr));
  return groups;
}

Bytes endian_padd(std::string_view val, std::string_view with) {
  Bytes out;
  out.reserve(val.size() + with.size());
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
  // The bytes in the machine's order, the zero padding on the side endian_padd puts it; in a
  // buffer of its own, since entries read every item of their values through here.
  char native[sizeof(std::uint64_t)] = {};
  char* at = std::endian::native == std::endian::little ? native : native + sizeof native - nrStr.size();
  if (is_machine_order(endian)) {
    std::copy(nrStr.begin(), nrStr.end(), at);
  } else {
    std::reverse_copy(nrStr.begin(), nrStr.end(), at);
  }
  std::uint64_t nr;
  std::memcpy(&nr, native, sizeof nr);
  return nr;
}

Bytes detail::setNr_unsigned(std::uint64_t nr, Width type, std::string_view endian) {
  const std::size_t width = type.bytes();
  if (width < sizeof nr && nr >> (8 * width) != 0)
    throw ValueError("setNr: " + std::to_string(nr) + " does not fit in " + std::to_string(width) + " bytes");
  char all[sizeof nr];
  std::memcpy(all, &nr, sizeof nr);
  // The low-order bytes sit at the start of a little-endian number, at the end of a big one.
  const std::size_t from = ENDIAN == "II" ? 0 : sizeof nr - width;
  Bytes native(all + from, width);
  return is_machine_order(endian) ? native : reverse(native);
}

}  // namespace jpegmeta
