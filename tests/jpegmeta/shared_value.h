// EXIF payloads whose entries all point at one value, so that each entry would copy it once:
// for the tests, the seeds of the EXIF fuzz target and the EXIF bench. Built byte by byte, so
// that a program without the library can write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexilo_test {

// The `width` bytes of n, most significant first.
inline std::string mm(std::uint64_t n, int width) {
  std::string bytes(static_cast<std::size_t>(width), '\0');
  for (int i = width - 1; i >= 0; --i, n >>= 8) bytes[static_cast<std::size_t>(i)] = static_cast<char>(n & 0xFF);
  return bytes;
}

// "Exif\0\0", a big-endian TIFF header, IFD0 of `entries` MakerNote entries of `type` and
// `count` that all point at the one value of `value_size` bytes behind the directory.
inline std::string shared_value_block(std::size_t entries, std::uint16_t type, std::uint32_t count,
                                      std::size_t value_size) {
  const std::uint64_t value_at = 8 + 2 + 12 * entries + 4;
  std::string payload = std::string("Exif\0\0MM\0\x2A", 10) + mm(8, 4) + mm(entries, 2);
  for (std::size_t i = 0; i < entries; ++i) payload += mm(0x927C, 2) + mm(type, 2) + mm(count, 4) + mm(value_at, 4);
  return payload + mm(0, 4) + std::string(value_size, 'v');
}

// The most copies an APP1 segment (a payload of at most 65533 bytes) can ask for: as many
// entries as the shared value has twelfths, each claiming the whole value in items of
// `item_size` bytes.
inline std::string worst_shared_value_block(std::uint16_t type, std::size_t item_size) {
  const std::size_t room = 65533 - 20;  // less "Exif\0\0", header, count and next offset
  const std::size_t entries = room / 24, value_size = room - 12 * entries;
  return shared_value_block(entries, type, static_cast<std::uint32_t>(value_size / item_size), value_size);
}

}  // namespace vexilo_test
