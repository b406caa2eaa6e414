// The model of one EXIF payload (the bytes of an APP1 or APP2 segment after its length):
// four ordered directory lists, IFD0, EXIF, GPS and interoperability, always visited in
// that order, and the unread tail from IFD1 on. Built from payload bytes, looked up with
// get, changed with set and the named properties, rebuilt to payload bytes with binary.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jpegmeta/byte_order.h"
#include "jpegmeta/errors.h"
#include "jpegmeta/tag.h"
#include "jpegmeta/value.h"

namespace jpegmeta {

// A tag given by number (its low 16 bits) or by its two big-endian bytes.
class TagId {
 public:
  template <std::integral T>
  requires(!std::same_as<T, bool>) TagId(T number) : id_(setNr(static_cast<std::uint64_t>(number) & 0xFFFF, 2)) {}
  TagId(std::string_view bytes);
  TagId(const char* bytes) : TagId(std::string_view(bytes)) {}
  TagId(const Bytes& bytes) : TagId(std::string_view(bytes)) {}

  const Bytes& bigEndian() const noexcept { return id_; }

 private:
  Bytes id_;
};

// One id or several.
class TagIds {
 public:
  template <typename T>
  requires std::constructible_from<TagId, T> TagIds(T id) : ids_{TagId(id)} {}
  TagIds(std::initializer_list<TagId> ids) : ids_(ids) {}
  TagIds(std::vector<TagId> ids) : ids_(std::move(ids)) {}

  const std::vector<TagId>& ids() const noexcept { return ids_; }

 private:
  std::vector<TagId> ids_;
};

// The pointer entries that link one directory to another.
namespace pointer {
inline constexpr std::uint16_t EXIF = 0x8769;
inline constexpr std::uint16_t GPS = 0x8825;
inline constexpr std::uint16_t INTEROP = 0xA005;
}  // namespace pointer

class Exif {
 public:
  using Ifd = std::vector<Tag>;

  // A directory to read when a pointer entry leads to it.
  struct Link {
    std::uint16_t pointer;
    std::optional<std::uint64_t> offset;
    Ifd* context;
    std::vector<Link> next;
  };

  // One row of dict: the directory's name, the id as "0x..." and the decoded value.
  struct Listed {
    std::string ifd;
    std::string id;
    Value value;
    bool operator==(const Listed&) const = default;
  };

  // Parses a whole payload; an empty one gives a block without entries. No payload at all
  // fails with "EXIF must not be empty". A byte-order mark other than "II" and "MM", and a
  // pointer entry that does not hold one number, are ValueErrors. Entries that would copy
  // more value bytes than four times the TIFF data (many entries sharing one value) are an
  // Error, raised before the copy.
  explicit Exif(const std::optional<Bytes>& value);
  Exif(const Exif& other);
  Exif(Exif&& other) noexcept;
  Exif& operator=(const Exif& other);
  Exif& operator=(Exif&& other) noexcept;

  // "IFD0", "EXIF", "GPS" or "INTEROPERABILITY", by identity of the list; "" for another.
  std::string ifdName(const Ifd& ifd) const;
  // The four lists in walk order.
  std::array<Ifd*, 4> ifds() { return {&ifd0, &exif, &gps, &interop}; }
  std::array<const Ifd*, 4> ifds() const { return {&ifd0, &exif, &gps, &interop}; }

  // Reads the directory at ifdOffset into context and follows the links of next.
  void parse_ifd(std::uint64_t ifdOffset, Ifd& context, std::vector<Link> next);

  // The payload rebuilt from the lists and the tail. A block nothing was changed in gives
  // the payload read. Otherwise a parsed block is edited over the data read, which it keeps a
  // map of (IFD1 with its values, thumbnail and strips, the entries of types the lists pass
  // over, and what any directory's SubIFDs, strips, tiles, thumbnail and maker note lead to,
  // included): what is unchanged stays where it was; a directory is written over its old
  // place while it has no more entries and nothing else uses that place; a changed value, and
  // a directory that must move, take the first range that fits among the bytes nothing uses
  // any more and the zero bytes nothing used, or go behind the end, the pointer to them
  // updated. Passed-over entries keep their places among their directory's entries, and an
  // entry added to a directory is written before the first there whose tag number is greater.
  // Bytes nothing uses any more (a removed value, directory or tail) are cleared, and they
  // and the zero bytes nothing used are cut where they end the data; other bytes that nothing
  // used stay. Where something holds data whose pointers cannot be followed (a maker note
  // without a directory to be found, an entry of a type of unknown size), no zero byte counts
  // as unused. A directory that the end of the data cuts short is made whole first: its count
  // says the entries the data hold whole, and its next offset reads 0; such a mend, and a
  // pointer that leads past the end written 0, leave alone bytes that another piece which
  // stays uses, but for the lists' pieces, which move. A changed tail moves
  // with every offset its directories hold, whatever their types, and without the bytes only
  // the lists' entries used. A rebuild whose shared values would take more than four times its
  // bytes to read is filled with zero bytes to the size that reads back. A block made from
  // nothing, or one whose IFD0 was not read whole, is laid out anew. Either way every
  // directory written anew is followed by its next-directory offset and every directory and
  // value written anew starts on an even offset. A non-empty EXIF, GPS or interoperability
  // list without a pointer entry for it in the directory that its link is read from is a
  // ValueError, as is a number too big for its field.
  Bytes binary() const;

  // Changes the first entry with the id (keeping its type and directory) and returns true,
  // or appends a new entry of type_ to targetIfd and returns false.
  bool set(const TagId& tag, const Value& value, Ifd& targetIfd, std::uint64_t type_);

  // The values of the first entries with these ids, in walk order, through the tag table's
  // value texts when parse_value is on: one value, nothing, or a list of them.
  Value get(const TagIds& tags, bool parse_value = true) const;
  // The same lookup giving the entries themselves; changing one changes the block. The
  // pointers hold until an entry is added to their list.
  std::vector<Tag*> getEntries(const TagIds& tags);
  std::vector<const Tag*> getEntries(const TagIds& tags) const;

  // Description (or the escaped id for a tag the table lacks) to where and what each entry
  // is; a later entry replaces an earlier one with the same key.
  std::map<std::string, Listed> dict() const;
  // Prints every directory's name and its entries.
  void display() const;

  // Every entry in walk order, over the lists as they were when the iteration began: an
  // entry added later is not seen, and a list shortened on the way ends at its new end.
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Tag;
    using difference_type = std::ptrdiff_t;
    using pointer = Tag*;
    using reference = Tag&;

    iterator() = default;
    Tag& operator*() const { return (*block_->ifds()[list_])[at_]; }
    Tag* operator->() const { return &**this; }
    iterator& operator++();
    iterator operator++(int) {
      iterator copy = *this;
      ++*this;
      return copy;
    }
    bool operator==(const iterator& other) const { return list_ == other.list_ && at_ == other.at_; }

   private:
    friend class Exif;
    iterator(Exif* block, bool at_end);
    void settle();
    Exif* block_ = nullptr;
    std::array<std::size_t, 4> sizes_{};
    std::size_t list_ = 4;
    std::size_t at_ = 0;
  };
  iterator begin() { return iterator(this, false); }
  iterator end() { return iterator(this, true); }

  // Read-write properties.
  Value getDescription() const;
  bool setDescription(const Bytes& txt);
  Value getArtist() const;
  bool setArtist(const Bytes& txt);
  Value getSoftware() const;
  bool setSoftware(const Bytes& txt);
  // The text of an ASCII-coded user comment, trimmed; nothing for another character code.
  Value getComments() const;
  bool setComments(const Bytes& txt);
  // DateTimeOriginal, else DateTimeDigitized; nothing for an all-zero date.
  Value getOriginalDate() const;
  bool setOriginalDate(const Bytes& txt);
  Value getCameraMake() const;
  bool setCameraMake(const Bytes& txt);
  Value getCameraModel() const;
  bool setCameraModel(const Bytes& txt);
  // "Maker: %s, Model: %s"; a missing one of the two shows as empty, both missing as nothing.
  Value getCamera() const;
  void setCamera(const std::optional<Bytes>& make, const std::optional<Bytes>& model);

  // Read-only properties.
  Value getPixelsResolution() const;
  Value getDate() const;
  Value getXYResolution() const;
  Value getBrightness() const;
  Value getLightSource() const;
  Value getFlash() const;
  Value getExposure() const;
  Value getSubjectDistance() const;
  Value getFocalLength() const;
  Value getMakerNote() const;
  Value getImageSize() const;

  Bytes endian;
  Bytes tiff;
  Ifd ifd0;
  Ifd exif;
  Ifd gps;
  Ifd interop;
  Bytes ifd1;

 private:
  void adopt();
  template <typename Block, typename Found>
  static void walk(Block& block, const TagIds& tags, Found found);

  // What the block knows of the data it was read from (exif_layout.h).
  struct Layout;
  // A rebuild: where each piece goes, then the bytes (exif_rewrite.cpp).
  class Rewrite;
  // Whether the lists, the tail and the byte order are all as they were read.
  bool asRead(const Layout& layout) const;
  // The TIFF data: edited over the layout's when one is given, else laid out anew.
  Bytes rebuilt(const Layout* layout) const;

  std::optional<std::uint64_t> tailAt_;  // where the tail began, when IFD0 named a next directory
  std::uint64_t valueBudget_ = 0;        // out-of-line value bytes still allowed while parsing
  std::shared_ptr<Layout> layout_;       // shared by the copies; finished when first rebuilt over
  Layout* reading_ = nullptr;            // the layout being recorded, while the constructor parses
};

// The short text of a rational: "1/60", "1.50"; the escaped literal form for anything that
// is not a pair with a denominator.
std::string _numTuple(const Value& num);

}  // namespace jpegmeta
