// Byte strings and the numbers they spell in either TIFF byte order: "MM" (big-endian) or
// "II" (little-endian); any other mark counts as "MM".
#pragma once

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jpegmeta/errors.h"

namespace jpegmeta {

// Payloads, texts and numbers in their stored form: raw bytes, never decoded.
using Bytes = std::string;

// The machine's own byte order, as a byte-order mark.
inline constexpr std::string_view ENDIAN = std::endian::native == std::endian::big ? "MM" : "II";

// The width argument of setNr: a name ("short", "int", "long") or a byte count (2, 4, 8).
// Anything else means four bytes.
class Width {
 public:
  Width(const char* name) : Width(std::string_view(name)) {}
  Width(const std::string& name) : Width(std::string_view(name)) {}
  Width(std::string_view name) : bytes_(name == "short" ? 2 : name == "long" ? 8 : 4) {}
  template <std::integral T>
  Width(T count) : bytes_(std::cmp_equal(count, 2)   ? 2
                          : std::cmp_equal(count, 8) ? 8
                                                     : 4) {}

  std::size_t bytes() const noexcept { return bytes_; }

 private:
  std::size_t bytes_;
};

template <typename Seq>
concept NonTextSequence = std::ranges::forward_range<Seq> && !std::convertible_to<const Seq&, std::string_view>;

// A copy with its items in reverse order.
Bytes reverse(std::string_view seq);

template <NonTextSequence Seq>
requires std::ranges::bidirectional_range<Seq> && std::copyable<Seq> Seq reverse(const Seq& seq) {
  Seq copy = seq;
  std::ranges::reverse(copy);
  return copy;
}

// Groups of nr consecutive items, in order; the last group holds what is left.
// nr below 1 is a ValueError.
std::vector<Bytes> unzip(std::string_view seq, std::size_t nr);

template <NonTextSequence Seq>
std::vector<std::vector<std::ranges::range_value_t<Seq>>> unzip(const Seq& seq, std::size_t nr) {
  if (nr < 1) throw ValueError("unzip needs groups of at least one item");
  std::vector<std::vector<std::ranges::range_value_t<Seq>>> groups;
  for (auto it = std::ranges::begin(seq); it != std::ranges::end(seq);) {
    auto& group = groups.emplace_back();
    for (std::size_t i = 0; i < nr && it != std::ranges::end(seq); ++i, ++it) group.push_back(*it);
  }
  return groups;
}

// val with the padding on the high-order side of a number in the machine's own order.
Bytes endian_padd(std::string_view val, std::string_view with);

// The unsigned number that zero to eight bytes spell; more than eight is a ValueError.
std::uint64_t getNr(std::string_view nrStr, std::string_view endian = "MM");

namespace detail {
Bytes setNr_unsigned(std::uint64_t nr, Width type, std::string_view endian);
// Appends what setNr gives for nr, without a string of its own; a number too big for the
// width is a ValueError.
void appendNr(Bytes& out, std::uint64_t nr, Width type, std::string_view endian);

// Whether a byte-order mark means little-endian: "II" does, any other means big-endian.
inline bool isLittle(std::string_view endian) { return endian.size() == 2 && endian[0] == 'I' && endian[1] == 'I'; }

// The number that the Size bytes at `bytes` spell, little-endian or big-endian.
template <std::size_t Size>
std::uint64_t numberOf(const unsigned char* bytes, bool little) {
  std::uint64_t big = 0, small = 0;
  for (std::size_t k = 0; k < Size; ++k) {
    big = big << 8 | bytes[k];
    small |= std::uint64_t{bytes[k]} << (8 * k);
  }
  return little ? small : big;
}
}  // namespace detail

// The bytes of nr, as wide as type chooses; a number below 0 or too big for the width is a
// ValueError.
template <std::integral T>
Bytes setNr(T nr, Width type = "int", std::string_view endian = "MM") {
  if (!std::in_range<std::uint64_t>(nr)) throw ValueError("setNr: " + std::to_string(nr) + " is below 0");
  return detail::setNr_unsigned(static_cast<std::uint64_t>(nr), type, endian);
}

}  // namespace jpegmeta
