#include "imaging/pnm_header.h"

namespace vexilo::imaging::detail {
namespace {

bool pnm_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The next decimal field at b[at...]; at moves past it.
std::optional<long long> pnm_field(std::string_view b, std::size_t& at) {
  for (;;) {
    if (at >= b.size()) return std::nullopt;
    if (pnm_space(b[at])) {
      ++at;
    } else if (b[at] == '#') {
      while (at < b.size() && b[at] != '\n' && b[at] != '\r') ++at;
    } else {
      break;
    }
  }
  long long value = 0;
  const std::size_t start = at;
  while (at < b.size() && b[at] >= '0' && b[at] <= '9') {
    value = value * 10 + (b[at] - '0');
    if (value > 0x7fffffff) return std::nullopt;
    ++at;
  }
  if (at == start) return std::nullopt;
  // A field ends at whitespace, a comment or the end of the file.
  if (at < b.size() && !pnm_space(b[at]) && b[at] != '#') return std::nullopt;
  return value;
}

}  // namespace

std::optional<PnmHeader> read_pnm_header(std::string_view b) {
  if (b.size() < 3 || b[0] != 'P' || (b[1] != '4' && b[1] != '5' && b[1] != '6')) return std::nullopt;
  if (!pnm_space(b[2]) && b[2] != '#') return std::nullopt;
  PnmHeader header{b[1], 0, 0, 1, 2};
  std::size_t& at = header.data_at;
  auto width = pnm_field(b, at);
  auto height = width ? pnm_field(b, at) : std::nullopt;
  if (!height) return std::nullopt;
  header.width = *width;
  header.height = *height;
  if (header.kind != '4') {
    auto maxval = pnm_field(b, at);
    if (!maxval || *maxval < 1 || *maxval > 65535) return std::nullopt;
    header.maxval = *maxval;
  }
  ++at;  // the one whitespace character before the data
  return header;
}

}  // namespace vexilo::imaging::detail
