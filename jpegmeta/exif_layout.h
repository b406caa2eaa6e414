// What a parsed EXIF block remembers of the data it was read from: the bytes, the map of what
// uses each of them, where its directories stood, which entries its lists hold and which they
// pass over. Shared by the block's copies; not part of the library's interface.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "jpegmeta/byte_map.h"
#include "jpegmeta/exif.h"

namespace jpegmeta {

struct Exif::Layout {
  struct Directory {
    std::uint64_t at = 0;
    std::uint64_t count = 0;
    bool alone = true;  // its bytes overlap nothing else the map holds
    bool next = false;  // the four bytes behind its entries are its own next-directory offset
  };
  // An entry of a type the lists do not hold: it stays in its directory, in its place among
  // the entries, with the bytes it leads to.
  struct PassedOver {
    std::size_t list;
    std::uint64_t position;  // among the directory's entries as read
    Bytes record;            // its twelve bytes
  };
  // The entries of a list as read carry the serials first ... first + count - 1.
  struct Entries {
    std::uint32_t first = 0;
    std::size_t count = 0;
  };

  Layout(std::uint64_t serial, Bytes data, Bytes mark);

  // Maps a directory of a list as read, before its entries.
  void mapDirectory(std::size_t list, std::uint64_t at, std::uint64_t count);
  // Gives an entry of the list, read from the twelve bytes at `record`, its origin and, when
  // its directory is mapped, maps its out-of-line value.
  void readEntry(std::size_t list, std::uint64_t record, Tag& entry, bool mapped);
  // Keeps the entry whose twelve bytes stand at `record`, the position-th of its directory,
  // which the list passes over, and maps what it leads to.
  void passOver(std::size_t list, std::uint64_t position, std::uint64_t record);
  // Maps the header, IFD1 and the tail, then seals the map. ifd1 is where the tail begins,
  // when IFD0 names a next directory.
  void finish(std::optional<std::uint64_t> ifd1);

  std::uint64_t serial;  // what the origins of its entries name
  Bytes tiff;
  Bytes mark;
  bool editable = false;
  std::optional<std::uint64_t> tailAt;  // where the tail began
  std::array<std::optional<Directory>, 4> directories;
  std::array<Entries, 4> entries;
  std::vector<PassedOver> passed;
  std::vector<bool> valueAlone;  // by entry serial
  detail::ByteMap map;

 private:
  // Maps a directory that no list holds (IFD1, or one a passed-over entry leads to) with its
  // values, its thumbnail and the directories its pointers lead to.
  void mapUnlisted(std::uint64_t at, detail::User user, std::uint32_t index, int depth);
  // Maps the value of the entry of type and count whose value field stands at `field`, and the
  // directories it leads to when it is a pointer.
  void mapUnlistedValue(std::uint64_t field, std::uint16_t tag, std::uint64_t type, std::uint64_t count,
                        detail::User user, std::uint32_t index, int depth);

  std::uint32_t entriesRead_ = 0;
  // Directory entries and pointers the unlisted directories may still take: as many as the
  // data has records, so that pointers leading into one another cost no more than the data.
  std::uint64_t budget_;
  std::unordered_set<std::uint64_t> unlisted_;  // where unlisted directories were mapped
};

}  // namespace jpegmeta
