// What a directory's entries lead to beyond their own values: the image data that the standard
// offsets name (strips, tiles and a JPEG thumbnail, each as offsets beside byte counts) and the
// directory of a maker note, which readers find at the note's start or behind an identifier,
// in the block's byte order or in one of its own, with or without a TIFF header of its own.
// Used by the map of a block's data; not part of the library's interface.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "jpegmeta/byte_map.h"
#include "jpegmeta/byte_order.h"

namespace jpegmeta::detail {

inline constexpr std::uint16_t strip_offsets = 0x0111, strip_byte_counts = 0x0117;
inline constexpr std::uint16_t tile_offsets = 0x0144, tile_byte_counts = 0x0145;
inline constexpr std::uint16_t sub_ifds = 0x014A;
inline constexpr std::uint16_t thumbnail_offset = 0x0201, thumbnail_length = 0x0202;
inline constexpr std::uint16_t maker_note = 0x927C;
inline constexpr std::uint64_t ifd_type = 13;

// The item sizes of the types an entry may have, those the lists pass over included: FLOAT,
// DOUBLE and IFD; 0 for a type of unknown size.
std::uint64_t item_size(std::uint64_t type);

// The numbers of TIFF data in one byte order, where `data` holds the bytes from `base` on.
struct TiffView {
  std::string_view data;
  std::uint64_t base;
  std::string_view mark;

  std::uint64_t end() const { return base + data.size(); }
  bool holds(std::uint64_t at, std::uint64_t width) const { return at >= base && at - base + width <= data.size(); }
  // The number at `at`, from the bytes that the data hold of it; 0 before `base`.
  std::uint64_t number(std::uint64_t at, std::uint64_t width) const;
};

// The image data one directory names, fed its entries one by one: strips and tiles (each
// offset with the byte count of the same place) and a thumbnail (one offset and one length).
class ImageData {
 public:
  // An offset's field: where it stands and its width.
  struct Field {
    std::uint64_t at;
    std::uint64_t width;
  };
  struct Piece {
    std::uint64_t at;
    std::uint64_t size;
  };
  struct Thumbnail {
    std::uint64_t at;
    std::uint64_t length;
    Field lengthField;
  };

  // Takes the entry whose twelve bytes stand at `record`; `items` bounds the offsets and counts
  // read, at most one a byte of the data, however many entries name them.
  void entry(const TiffView& view, std::uint64_t record, std::uint64_t& items);
  // The strips and tiles, in the order their offsets were named.
  std::vector<Piece> pieces() const;
  // Where the offsets of the strips, tiles and thumbnail stand.
  const std::vector<Field>& offsetFields() const { return fields_; }
  // The thumbnail, when its offset and its length are both named.
  std::optional<Thumbnail> thumbnail() const;

 private:
  struct Named {
    std::vector<std::uint64_t> offsets, counts;
  };
  Named strips_, tiles_;
  std::vector<Field> fields_;
  std::optional<std::uint64_t> thumbnail_;
  std::optional<std::pair<std::uint64_t, Field>> length_;
};

// Where the directory of a maker note stands, the order its numbers are read in and what its
// offsets may count from: the block's TIFF header, the note's start and, where the note has
// one, its own TIFF header.
struct MakerNote {
  std::uint64_t directory;
  Bytes mark;
  std::vector<std::uint64_t> bases;
};

// The directory of the maker note whose `size` bytes stand at `at`, as readers look for it: at
// the note's start, behind a TIFF header of its own, or behind an identifier of up to 64 bytes,
// in either byte order; the first place where a directory of known entry types fits in the
// note. Nothing where none does.
std::optional<MakerNote> findMakerNote(const TiffView& view, std::uint64_t at, std::uint64_t size);

// Gives every range that a maker note's directory and the out-of-line values of its entries
// may take, counted from each base, and so for the directories its IFD-typed entries lead to.
// Ranges may run past the data. Each entry read takes one from `budget`. False when an entry's
// type has no known size, so that where its value stands cannot be told, or when the budget runs
// out.
bool walkMakerNote(const TiffView& view, const MakerNote& note, std::uint64_t& budget,
                   const std::function<void(Range)>& use);

}  // namespace jpegmeta::detail
