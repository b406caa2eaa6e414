// The EXIF and TIFF tags the library knows by name: description, two-byte big-endian
// identifier and, for eight of them, the texts of their values. Fixed for the whole run.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "jpegmeta/byte_order.h"

namespace jpegmeta {

// Whole numbers to the texts they stand for.
using ValueMap = std::map<std::int64_t, std::string>;

// One row: its identifier (two bytes, big-endian), its description and, for a mapped row,
// its value texts (null otherwise).
struct TagName {
  Bytes id;
  std::string description;
  const ValueMap* values = nullptr;
};

// Description, matched exactly, to the row.
extern const std::map<std::string, TagName> exif_tags;
// Two-byte big-endian identifier to the row; one key per row.
extern const std::map<Bytes, TagName> exif_tags_description;

// The row for a big-endian identifier, or null when the table lacks the tag.
const TagName* findTag(const Bytes& id);

}  // namespace jpegmeta
