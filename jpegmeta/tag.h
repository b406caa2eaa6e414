// One entry of an EXIF image file directory: the twelve-byte record that names a tag, its
// type and item count, and holds the value or the offset of the value in the TIFF data.
// An entry decodes its value once, when it is made, and encodes it on every setValue.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "jpegmeta/byte_order.h"
#include "jpegmeta/value.h"

namespace jpegmeta {

class Exif;

namespace exif {
// The EXIF unit's debug switch: dumps of the entries and blocks it parses.
inline bool DEBUG = false;
}  // namespace exif

// Entry types.
namespace type {
inline constexpr std::uint64_t BYTE = 1;
inline constexpr std::uint64_t ASCII = 2;
inline constexpr std::uint64_t SHORT = 3;
inline constexpr std::uint64_t LONG = 4;
inline constexpr std::uint64_t RATIONAL = 5;
inline constexpr std::uint64_t SBYTE = 6;
inline constexpr std::uint64_t UNDEFINED = 7;
inline constexpr std::uint64_t SSHORT = 8;
inline constexpr std::uint64_t SLONG = 9;
inline constexpr std::uint64_t SRATIONAL = 10;
}  // namespace type

// Supported type code to its item size in bytes.
extern const std::map<std::uint64_t, std::uint64_t> typeMap;

// The item size in bytes of a supported type, 0 for any other type: typeMap in one step, for
// the reading of every entry.
constexpr std::uint64_t itemSize(std::uint64_t code) {
  constexpr std::array<std::uint64_t, 11> sizes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8};
  return code < sizes.size() ? sizes[code] : 0;
}

// What reading an out-of-line value of len bytes, of the type and its item size, takes from a
// block's budget: every number decoded becomes a value of its own and costs four bytes, as a
// LONG does; any other value its bytes.
std::uint64_t readingCost(std::uint64_t type, std::uint64_t bytes, std::uint64_t len);

class Tag {
 public:
  // Decodes the twelve bytes of an entry read from a directory of parent. An unsupported
  // type is a ValueError. With a budget, an out-of-line value takes its bytes from it before
  // it copies any, a number decoded counting four bytes; a value that costs more than what is
  // left is an Error, and nothing is copied.
  Tag(std::string_view tag, const Exif& parent, std::uint64_t* budget = nullptr);

  // Gives the entry a new value: value, valueFlat, count and len are renewed. A number that
  // does not fit its width, or a value of the wrong kind, is a ValueError; value then already
  // holds val and the other fields are as before.
  void setValue(const Value& val);
  // The value, or its text from the tag table when parse is on and the table has one.
  Value getValue(bool parse = true) const;
  // "0x10e - image description"; the hexadecimal number alone for a tag the table lacks.
  std::string niceID() const;
  // Prints the entry's line to standard output.
  void display() const;
  // The value that the bytes of a value of this entry's type decode to.
  Value _getVal(std::string_view val) const;

  // The identifier in big-endian order, as the tag table keys it.
  Bytes bigEndianId() const;
  // The tag number.
  std::uint16_t number() const;

  const Exif* parent = nullptr;
  Bytes endian;
  Bytes id;  // two bytes, in the block's order
  std::uint64_t type = 0;
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
  std::uint64_t len = 0;
  Bytes valueFlat;
  Value value;

  // What a parsed entry was as read, so that a rebuild can tell what changed and leave the
  // rest where it was: the block read (0 for an entry made new), the entry's serial there,
  // where its twelve bytes stood, its count, and where its out-of-line value stood (size 0
  // for an inline one).
  struct Origin {
    std::uint64_t block = 0;
    std::uint32_t entry = 0;
    std::uint64_t record = 0;
    std::uint64_t count = 0;
    std::uint64_t at = 0;
    std::uint64_t size = 0;
  };
  Origin origin;

 protected:
  Tag() = default;
  void setType(std::uint64_t code);
};

// A new entry: tag is the big-endian identifier. An unsupported type is a ValueError.
class FirstTag : public Tag {
 public:
  FirstTag(std::string_view tag, const Value& value, std::uint64_t type, const Exif& parent);
};

}  // namespace jpegmeta
