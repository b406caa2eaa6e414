// What a parsed EXIF block remembers of the data it was read from: the bytes, the map of what
// uses each of them, where its directories stood, which entries its lists hold and which they
// pass over. Shared by the block's copies; not part of the library's interface.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "jpegmeta/byte_map.h"
#include "jpegmeta/exif.h"
#include "jpegmeta/exif_camera_data.h"

namespace jpegmeta {

namespace detail {

// A walk of the directories that no list holds (IFD1, and those that entries of unlisted types,
// SubIFDs or IFD1's pointers lead to) over TIFF data, or over the part of them from `base` on:
// it claims what each directory uses in the map, its strips, tiles, thumbnail and maker note
// included, and records where each stands and every field that holds an offset, so that a
// part moved elsewhere can have its offsets moved with it. A value, thumbnail, strip or tile
// that the end of the data cuts short claims nothing: no reader can take it whole, and a claim
// to the end would take in all that a rewrite appends. So does what a maker note may use.
class UnlistedWalk {
 public:
  // Where a number that is an offset stands, and its width.
  struct Offset {
    std::uint64_t at;
    std::uint64_t width;
  };
  struct Directory {
    std::uint64_t at;
    std::uint64_t count;  // as its first two bytes say
    User user;
    std::uint32_t index;
    // What its walk recorded, for it and all it leads to: [first, last) of the map's claims
    // and of the fixes, and the fixes recorded before each of its entries.
    std::pair<std::size_t, std::size_t> claims, fixes;
    std::vector<std::size_t> records;
    std::uint64_t kept;  // the entries it keeps once made whole
  };

  // data are the bytes from base on; positions are those of the whole TIFF data. `moving`: the
  // offsets held are recorded, for a part that is to move.
  UnlistedWalk(std::string_view data, std::uint64_t base, const Bytes& mark, ByteMap& map, bool moving = false);

  // Walks the directory at `at` with its values, its thumbnail and the directories its pointers
  // lead to; depth 0 is one that no pointer led to, read whole, as far as the data hold it.
  void directory(std::uint64_t at, User user, std::uint32_t index, int depth);
  // Walks what the entries of a listed directory, of `count` entries at `at`, lead to beyond
  // their values: strips, tiles, a thumbnail, SubIFDs and a maker note, claimed as data.
  void listed(std::uint64_t at, std::uint64_t count, std::uint32_t index);
  // Walks what the entry whose twelve bytes stand at `record`, one that its list passes over,
  // leads to.
  void entry(std::uint64_t record, User user, std::uint32_t index);
  // Walks the value of the entry of type and count whose value field stands at `field`, in the
  // claim `record`, and the directories it leads to when it is a pointer.
  void value(std::uint64_t field, std::uint16_t tag, std::uint64_t type, std::uint64_t count, User user,
             std::uint32_t index, int depth, Range record);
  // Forgets which directories were walked, so that the next one is walked as its own.
  void restart() { walked_.clear(); }

  // Every offset held, once each, in order.
  std::vector<Offset> offsets() const;
  // Whether something walked holds data whose pointers cannot be followed: a maker note whose
  // directory cannot be found, an entry of a type of unknown size, or directories nested deeper
  // than the walk reads. Nothing then tells which bytes are free.
  bool opaque() const { return opaque_; }

  // A field to write, before anything is appended, so that what it leads to ends where the
  // data end: a count of items that the end cuts short, a thumbnail's length, or an offset
  // that leads past the end or to a directory that cannot be made whole (which reads 0); the
  // user of the claim it stands in; and what the value or thumbnail holds then, which stays
  // where it is, as the whole value it now is.
  struct Fix {
    std::uint64_t at;
    std::uint64_t width;
    std::uint64_t value;
    User user;
    std::uint32_t index;
    Range holds;
    bool record;  // it stands in a passed-over entry's twelve bytes, which a rewrite writes
    bool owned;   // it stands in a claim of its own: a directory's or a whole value's
    // For a pointer, where it leads: it is written 0 only when that is past the end of the
    // data or a directory that cannot be made whole.
    std::optional<std::uint64_t> target;
    // The claim it is a field of: a directory's, or a value's.
    Range owner;
  };
  // The directories the end cuts short that are made whole, and the fields to write.
  struct Ends {
    std::vector<Directory> mended;
    std::vector<Fix> fixes;

    // Writes them into `out`, the data from base on, where `keeps` keeps the claim they stand
    // in: a directory's count and next offset, which may end past out's end, and each field,
    // where out holds it.
    template <typename Keeps>
    void write(Bytes& out, std::uint64_t base, const Bytes& mark, Keeps keeps) const {
      for (const Directory& d : mended)
        if (d.at + 2 + 12 * d.kept - base <= out.size() && keeps(Claim{{d.at, d.at + 2}, d.user, d.index}))
          mend(out, base, d, mark);
      for (const Fix& f : fixes)
        if (f.at + f.width - base <= out.size() && keeps(Claim{{f.at, f.at + f.width}, f.user, f.index}))
          apply(out, base, f, mark);
    }
  };
  // Once the map holds every claim: decides which directories cut short are made whole, takes
  // back the claims of the others and of all they lead to, and gives what is to be written.
  Ends settle();
  // Writes a fix into `out`, the data from base on.
  static void apply(Bytes& out, std::uint64_t base, const Fix& f, const Bytes& mark);

 private:
  // The directories whose entries or next offset the end of the data cuts short that may be
  // made whole, with the entries each keeps: those whose count no other claim uses, but the
  // lists' pieces (a rewrite moves them when a mend changes their bytes) and what the walks of
  // cut directories claimed (it changes with them). One keeps the entries that stand whole
  // before the end of the data or, with its next offset, before the first byte another such
  // claim uses.
  std::vector<Directory> mendable() const;
  // Makes a mendable directory whole in `out`, the data from base on: its count says the
  // entries it keeps, and its next offset behind them reads 0.
  static void mend(Bytes& out, std::uint64_t base, const Directory& d, const Bytes& mark);
  std::uint64_t number(std::uint64_t at, std::uint64_t width) const;
  void offset(std::uint64_t at, std::uint64_t width);
  // What IFD1's own values and thumbnail that the end cuts short hold within the data.
  std::vector<Range> held() const;
  void fix(std::uint64_t at, std::uint64_t width, std::uint64_t value, User user, std::uint32_t index, Range holds,
           bool owned, Range owner);
  // Claims what the maker note whose `size` bytes stand at `at`, within the data and clear of the
  // TIFF header, may use.
  void makerNote(std::uint64_t at, std::uint64_t size, User user, std::uint32_t index);
  // Walks the directories that the `count` offsets at `at` lead to.
  void directories(std::uint64_t at, std::uint64_t count, User user, std::uint32_t index, int depth);
  // Claims [at, at + size) when the data hold it whole.
  void claimWhole(std::uint64_t at, std::uint64_t size, User user, std::uint32_t index);
  bool holds(std::uint64_t at, std::uint64_t width) const { return at >= base_ && at - base_ + width <= data_.size(); }

  std::string_view data_;
  std::uint64_t base_;
  const Bytes& mark_;
  ByteMap& map_;
  bool moving_;
  // Directory entries and pointers the directories reached through pointers and maker notes may
  // still take: as many as the data has records, so that pointers leading into one another cost
  // no more than the data; and the items of strip offsets recorded, at most one a byte.
  std::uint64_t budget_;
  std::uint64_t strips_;
  std::unordered_set<std::uint64_t> walked_;
  std::vector<Directory> cut_;
  std::vector<Offset> offsets_;
  std::vector<Fix> fixes_;
  bool opaque_ = false;
};

}  // namespace detail

struct Exif::Layout {
  struct Directory {
    std::uint64_t at = 0;
    std::uint64_t count = 0;
    bool alone = true;  // its bytes overlap nothing else the map holds
    // The bytes behind its entries that the data hold are its own next-directory offset; whole
    // when all four are there.
    bool next = false;
    bool whole = false;
  };
  // An entry of a type the lists do not hold: it stays in its directory, in its place among
  // the entries, with the bytes it leads to.
  struct PassedOver {
    std::size_t list;
    std::uint64_t position;  // among the directory's entries as read
    std::uint64_t at;        // where its twelve bytes stood
    // Its twelve bytes as a rewrite writes them: as read, with the fields that led past the end
    // of the data written to end there.
    Bytes record;
  };
  // The entries of a list as read carry the serials first ... first + count - 1.
  struct Entries {
    std::uint32_t first = 0;
    std::size_t count = 0;
  };

  Layout(std::uint64_t serial, Bytes data, Bytes mark);
  Layout(const Layout&) = delete;  // the walk reads its own copy of the data
  Layout& operator=(const Layout&) = delete;

  // Maps a directory of a list as read, before its entries.
  void mapDirectory(std::size_t list, std::uint64_t at, std::uint64_t count);
  // Gives an entry of the list, read from the twelve bytes at `record`, its origin and, when
  // its directory is mapped, maps its out-of-line value.
  void readEntry(std::size_t list, std::uint64_t record, Tag& entry, bool mapped);
  // Keeps the entry whose twelve bytes stand at `record`, the position-th of its directory,
  // which the list passes over, and maps what it leads to.
  void passOver(std::size_t list, std::uint64_t position, std::uint64_t record);
  // The layout with the header, IFD1, the tail and the room mapped and the map sealed: done
  // once, on the first rebuild that edits over the data, whichever copy of the block asks. A
  // block that is only read never needs it.
  const Layout& finished();
  // The bytes from `from` on that only the lists' pieces use (the header, their directories and
  // values, what the passed-over entries lead to), and neither IFD1, the tail nor what the lists'
  // entries lead to beyond their values.
  std::vector<detail::Range> listedOnly(std::uint64_t from) const;

  std::uint64_t serial;  // what the origins of its entries name
  Bytes tiff;
  Bytes mark;
  bool editable = false;                // once finished
  std::optional<std::uint64_t> tailAt;  // where the tail began, when IFD0 names a next directory
  std::array<std::optional<Directory>, 4> directories;
  std::array<Entries, 4> entries;
  std::vector<PassedOver> passed;
  std::vector<bool> valueAlone;  // by entry serial
  detail::ByteMap map;
  detail::UnlistedWalk unlisted;
  // What a rewrite writes so that nothing the data hold reaches past their end: the directories
  // no list holds that the end cuts short, made whole, and the fields that lead past the end.
  // A directory that cannot be made whole claims nothing, nor does anything it leads to: its
  // claims would take in whatever a rewrite writes behind it.
  detail::UnlistedWalk::Ends ends;

 private:
  void finish();

  std::uint32_t entriesRead_ = 0;
  std::once_flag finished_;
};

}  // namespace jpegmeta
