// The rebuild of an EXIF block, in two steps: plan where each piece goes, then write it.
//
// A block read from data is edited over those data. The map of the data (exif_layout.h) says
// what uses each byte; a piece stays where it was when it is unchanged, is written over its
// old place only when nothing else uses that place, and otherwise goes to the first range
// that nothing uses any more, or behind the end. Bytes that nothing uses any more are cleared,
// and cut where they end the data. A block made from nothing is laid out anew.
#include <algorithm>
#include <limits>

#include "jpegmeta/block_bytes.h"
#include "jpegmeta/exif.h"
#include "jpegmeta/exif_layout.h"

namespace jpegmeta {
namespace {

using detail::clip;
using detail::Range;
using detail::User;

// Writers and readers of a rebuilt block agree on "MM" for a mark that is neither.
Bytes written_mark(const Bytes& endian) { return endian == "II" ? Bytes("II") : Bytes("MM"); }

void put(Bytes& out, std::uint64_t at, const Bytes& bytes) {
  out.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
}

// The offsets inside a tail that starts with IFD1 count from the start of the TIFF data it
// was read from. Moves those that lead into the tail by `shift`, so that IFD1's values and
// its thumbnail are found at the tail's new place. A tail that does not hold a whole
// directory at its start is left as it is.
Bytes moved_tail(Bytes tail, std::uint64_t from, std::uint64_t to, const Bytes& endian) {
  if (tail.size() < 2 || from == to) return tail;
  const std::uint64_t n = getNr(tail.substr(0, 2), endian);
  const std::uint64_t end_of_entries = 2 + 12 * n;
  if (end_of_entries + 4 > tail.size()) return tail;
  const std::uint64_t size = tail.size();
  auto inside = [&](std::uint64_t offset) { return offset >= from && offset - from < size; };
  auto move4 = [&](std::uint64_t at) {
    const std::uint64_t offset = getNr(tail.substr(static_cast<std::size_t>(at), 4), endian);
    if (inside(offset) && offset - from + to <= 0xFFFFFFFFu) put(tail, at, setNr(offset - from + to, 4, endian));
  };
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t entry = 2 + 12 * i;
    const std::uint64_t number = getNr(tail.substr(static_cast<std::size_t>(entry), 2), endian);
    const std::uint64_t code = getNr(tail.substr(static_cast<std::size_t>(entry + 2), 2), endian);
    const std::uint64_t count = getNr(tail.substr(static_cast<std::size_t>(entry + 4), 4), endian);
    auto it = typeMap.find(code);
    if (it == typeMap.end()) continue;
    const std::uint64_t length = it->second * count;
    const std::uint64_t field = entry + 8;
    // JPEGInterchangeFormat (the thumbnail) and StripOffsets hold offsets as their values.
    const bool holds_offsets = (number == 0x0201 || number == 0x0111) && (code == type::LONG || code == type::SHORT);
    // The offsets that these entries hold as values stand in the field or, for several, in
    // an array in the tail.
    std::uint64_t array = field;
    if (length > 4) {
      const std::uint64_t offset = getNr(tail.substr(static_cast<std::size_t>(field), 4), endian);
      move4(field);
      if (!inside(offset)) continue;
      array = offset - from;
    }
    if (!holds_offsets) continue;
    const std::uint64_t width = it->second;
    for (std::uint64_t k = 0; k < count && array + (k + 1) * width <= size; ++k) {
      const auto at = static_cast<std::size_t>(array + k * width);
      const std::uint64_t value = getNr(tail.substr(at, static_cast<std::size_t>(width)), endian);
      if (inside(value) && value - from + to < (std::uint64_t{1} << (8 * width)))
        put(tail, at, setNr(value - from + to, width, endian));
    }
  }
  move4(end_of_entries);  // IFD1's own next-directory offset
  return tail;
}

// The list that an entry of list d links to (1 EXIF, 2 GPS, 3 interoperability), or 0.
std::size_t linked(std::size_t d, const Tag& t) {
  const std::uint16_t number = t.number();
  if (d == 0 && number == pointer::EXIF) return 1;
  if (d == 0 && number == pointer::GPS) return 2;
  if (d == 1 && number == pointer::INTEROP) return 3;
  return 0;
}

const std::array<const char*, 4> names{"IFD0", "EXIF", "GPS", "INTEROPERABILITY"};

}  // namespace

class Exif::Rewrite {
 public:
  // The pieces that must move although they could stay: writing around them changed bytes
  // they share with something else.
  struct Forced {
    std::array<bool, 4> directories{};
    std::vector<bool> values;  // by entry serial
  };

  Rewrite(const Exif& block, const Layout* layout, const Forced& forced)
      : block_(block), layout_(layout), forced_(forced), mark_(written_mark(block.endian)) {
    plan();
  }

  Bytes write();
  // Given what write gave: marks in forced what must move next time; false when nothing must.
  bool force(const Bytes& out, Forced& forced) const;

 private:
  enum class Tail { unchanged, removed, changed };
  // Where an entry's out-of-line value stays: where it was, written over again or not.
  struct Spot {
    std::uint64_t at;
    bool write;
  };

  void plan();
  bool mine(const Tag& t) const {
    return layout_ && t.origin.block == layout_->serial && t.origin.entry < layout_->valueAlone.size();
  }
  bool kept(const detail::Claim& c) const;
  const Layout::Directory* was(std::size_t d) const {
    return layout_ && layout_->directories[d] ? &*layout_->directories[d] : nullptr;
  }
  // The bytes of a directory written where it was.
  std::uint64_t stayingSize(std::size_t d) const {
    return 2 + 12 * total_[d] + (d == 0 || total_[d] < was(d)->count || was(d)->next ? 4 : 0);
  }
  // Where the entry's record was among its directory's entries as read, if it was read there.
  std::optional<std::uint64_t> position(std::size_t d, const Tag& t) const;
  Bytes field(const Tag& t, const std::optional<Spot>& spot, detail::Room& room);

  const Exif& block_;
  const Layout* layout_;
  const Forced& forced_;
  const Bytes mark_;

  Tail tail_ = Tail::removed;
  std::array<const Tag*, 4> pointer_{};  // the pointer entry a reader follows to each list
  std::array<bool, 4> written_{};
  std::array<bool, 4> stays_{};
  std::array<std::uint64_t, 4> total_{};  // entries, the passed-over ones included
  std::array<std::vector<const Layout::PassedOver*>, 4> passed_;
  std::array<std::vector<std::optional<Spot>>, 4> spots_;
  std::vector<bool> valueKept_;  // by entry serial
  std::vector<Range> used_;      // what stays where it was
  Bytes out_;
};

void Exif::Rewrite::plan() {
  const auto lists = block_.ifds();
  for (std::size_t d = 0; d < lists.size(); ++d)
    for (const Tag& t : *lists[d])
      if (const std::size_t to = linked(d, t)) pointer_[to] = &t;  // the last one counts

  const std::string_view tail_read =
      layout_ && layout_->tailAt ? clip(layout_->tiff, *layout_->tailAt, layout_->tiff.size()) : std::string_view();
  if (layout_ && block_.ifd1 == tail_read)
    tail_ = Tail::unchanged;
  else
    tail_ = block_.ifd1.empty() ? Tail::removed : Tail::changed;

  if (layout_)
    for (const Layout::PassedOver& p : layout_->passed) passed_[p.list].push_back(&p);
  const std::size_t serials = layout_ ? layout_->valueAlone.size() : 0;
  valueKept_.assign(serials, false);
  std::vector<std::uint32_t> naming(serials);  // how many entries carry each serial
  for (const Ifd* list : lists)
    for (const Tag& t : *list)
      if (mine(t)) ++naming[t.origin.entry];

  for (std::size_t d = 0; d < lists.size(); ++d) {
    const Ifd& list = *lists[d];
    if (d > 0 && !list.empty() && !pointer_[d])
      throw ValueError(std::string("the ") + names[d] + " directory has entries but no pointer entry leads to it");
    // A list read from data goes when nothing leads to it any more; one made new and left
    // empty is written only where a block is laid out anew.
    written_[d] = d == 0 || !list.empty() || !layout_ || (was(d) && pointer_[d]);
    if (!written_[d]) passed_[d].clear();
    total_[d] = list.size() + passed_[d].size();
    stays_[d] = written_[d] && was(d) && total_[d] <= was(d)->count && !forced_.directories[d];
    if (stays_[d]) used_.push_back({was(d)->at, was(d)->at + stayingSize(d)});

    spots_[d].assign(list.size(), std::nullopt);
    if (!written_[d]) continue;
    for (std::size_t k = 0; k < list.size(); ++k) {
      const Tag& t = list[k];
      const Tag::Origin& o = t.origin;
      const std::uint64_t size = t.valueFlat.size();
      if (size <= 4 || !mine(t) || o.size == 0 || forced_.values[o.entry] || linked(d, t)) continue;
      std::optional<Spot>& spot = spots_[d][k];
      if (size <= o.size && clip(layout_->tiff, o.at, size) == t.valueFlat)
        spot = Spot{o.at, false};
      else if (size <= o.size && naming[o.entry] == 1 && layout_->valueAlone[o.entry])
        spot = Spot{o.at, true};
      if (!spot) continue;
      valueKept_[o.entry] = true;
      used_.push_back({o.at, o.at + size});
    }
  }

  if (layout_)
    for (const detail::Claim& c : layout_->map.claims())
      if (c.user != User::directory && c.user != User::value && kept(c)) used_.push_back(c.range);
}

bool Exif::Rewrite::kept(const detail::Claim& c) const {
  switch (c.user) {
    case User::header:
      return true;
    case User::directory:
      return stays_[c.index];
    case User::value:
      return valueKept_[c.index];
    case User::passedOver:
      return written_[layout_->passed[c.index].list];
    case User::ifd1:
      // A changed tail leaves IFD1's pieces before it where they were: its offsets may lead there.
      return tail_ == Tail::unchanged || (tail_ == Tail::changed && c.range.start < *layout_->tailAt);
    case User::tail:
      return tail_ == Tail::unchanged;
  }
  return true;
}

std::optional<std::uint64_t> Exif::Rewrite::position(std::size_t d, const Tag& t) const {
  const Layout::Directory* dir = was(d);
  if (!dir || !mine(t) || t.origin.record < dir->at + 2) return std::nullopt;
  const std::uint64_t offset = t.origin.record - dir->at - 2;
  if (offset % 12 != 0 || offset / 12 >= dir->count) return std::nullopt;
  return offset / 12;
}

Bytes Exif::Rewrite::field(const Tag& t, const std::optional<Spot>& spot, detail::Room& room) {
  const std::uint64_t size = t.valueFlat.size();
  if (size <= 4) return t.valueFlat + Bytes(static_cast<std::size_t>(4 - size), '\0');
  if (spot) {
    if (spot->write) put(out_, spot->at, t.valueFlat);
    return setNr(spot->at, 4, mark_);
  }
  const std::uint64_t at = room.take(size);
  put(out_, at, t.valueFlat);
  return setNr(at, 4, mark_);
}

Bytes Exif::Rewrite::write() {
  std::vector<Range> freed;
  if (!layout_) {
    out_ = mark_ + setNr(42, 2, mark_) + setNr(8, 4, mark_);
  } else {
    // Everything that stays, and every byte nothing claims, keeps its place; what is freed
    // behind the last of them is cut, and the rest cleared for what moves.
    std::uint64_t end = layout_->map.unclaimedEnd();
    for (const Range& r : used_) end = std::max(end, r.end);
    out_ = layout_->tiff.substr(0, static_cast<std::size_t>(end));
    for (Range r : layout_->map.freed(used_)) {
      r.end = std::min(r.end, end);
      if (r.start >= r.end) break;
      std::fill_n(out_.begin() + static_cast<std::ptrdiff_t>(r.start), r.end - r.start, '\0');
      freed.push_back(r);
    }
  }
  detail::Room room(std::move(freed), out_);

  const auto lists = block_.ifds();
  std::array<std::optional<std::uint64_t>, 4> pointer_at;  // where each pointer entry now stands
  std::uint64_t next_field = 0;                            // IFD0's next-directory offset
  // Points the reader's pointer entry to list d at target.
  auto aim = [&](std::size_t d, std::uint64_t target) {
    if (!pointer_at[d]) return;
    const Value& held = pointer_[d]->value;
    if (held.isNumber() && static_cast<std::uint64_t>(held.number()) == target) return;  // written as it is
    put(out_, *pointer_at[d] + 2, setNr(type::LONG, 2, mark_) + setNr(1, 4, mark_) + setNr(target, 4, mark_));
  };
  for (std::size_t d = 0; d < lists.size(); ++d) {
    if (!written_[d]) {
      aim(d, 0);  // whatever it led to is gone, and what is appended must not be taken for it
      continue;
    }
    const Ifd& list = *lists[d];
    const Layout::Directory* dir = was(d);
    const std::uint64_t at = stays_[d] ? dir->at : room.take(2 + 12 * total_[d] + 4);
    if (d == 0 && at != getNr(clip(out_, 4, 4), mark_)) put(out_, 4, setNr(at, 4, mark_));

    Bytes records = setNr(total_[d], 2, mark_);
    // The passed-over entries keep their places among the entries read.
    auto passed = passed_[d].begin();
    auto pass_before = [&](std::uint64_t position) {
      for (; passed != passed_[d].end() && (*passed)->position < position; ++passed) records += (*passed)->record;
    };
    for (std::size_t k = 0; k < list.size(); ++k) {
      const Tag& t = list[k];
      if (const auto p = position(d, t)) pass_before(*p);
      Bytes value;
      if (const std::size_t to = linked(d, t); to && pointer_[to] == &t) {
        pointer_at[to] = at + records.size();
        value = t.valueFlat.substr(0, 4);  // its offset is written below
        value.resize(4, '\0');
      } else {
        value = field(t, spots_[d][k], room);
      }
      records += t.id + setNr(t.type, 2, mark_) + setNr(t.count, 4, mark_) + value;
    }
    pass_before(std::numeric_limits<std::uint64_t>::max());
    if (d == 0) {
      next_field = at + records.size();
      // An offset that led past the end of the data is not kept: what is appended would stand there.
      const bool tail_stays = tail_ == Tail::unchanged && !block_.ifd1.empty();
      records += setNr(tail_stays ? *layout_->tailAt : 0, 4, mark_);
    } else if (!stays_[d] || total_[d] < dir->count) {
      records += Bytes(4, '\0');  // no next directory
    }
    // A shared directory that stays is already there: writing its bytes again would undo a
    // change made to the bytes it shares (the header's offset of IFD0), hiding it from the
    // check that moves the directory.
    if (!stays_[d] || dir->alone || records != clip(layout_->tiff, at, records.size())) put(out_, at, records);

    if (d > 0) aim(d, !layout_ && list.empty() ? 0 : at);
  }

  if (tail_ == Tail::changed) {
    const std::uint64_t at = room.take(block_.ifd1.size());
    put(out_, at, moved_tail(block_.ifd1, block_.tailAt_.value_or(0), at, mark_));
    put(out_, next_field, setNr(at, 4, mark_));
  }
  return std::move(out_);
}

bool Exif::Rewrite::force(const Bytes& out, Forced& forced) const {
  bool more = false;
  for (const detail::Claim& c : layout_->map.claims()) {
    if (c.alone || !kept(c) || (c.user != User::directory && c.user != User::value)) continue;
    const std::uint64_t size = c.range.end - c.range.start;
    if (clip(out, c.range.start, size) == clip(layout_->tiff, c.range.start, size)) continue;
    if (c.user == User::directory ? forced.directories[c.index] : forced.values[c.index]) continue;
    if (c.user == User::directory)
      forced.directories[c.index] = true;
    else
      forced.values[c.index] = true;
    more = true;
  }
  return more;
}

bool Exif::asRead(const Layout& layout) const {
  if (endian != layout.mark) return false;
  const std::string_view tail_read =
      layout.tailAt ? clip(layout.tiff, *layout.tailAt, layout.tiff.size()) : std::string_view();
  if (ifd1 != tail_read) return false;
  const auto lists = ifds();
  for (std::size_t d = 0; d < lists.size(); ++d) {
    const Ifd& list = *lists[d];
    if (list.size() != layout.entries[d].count) return false;
    for (std::size_t k = 0; k < list.size(); ++k) {
      const Tag& t = list[k];
      const Tag::Origin& o = t.origin;
      if (o.block != layout.serial || o.entry != layout.entries[d].first + k) return false;
      const std::string_view record = clip(layout.tiff, o.record, 12);
      if (t.id != clip(record, 0, 2) || t.type != getNr(clip(record, 2, 2), endian) || t.count != o.count) return false;
      const auto size = typeMap.find(t.type);
      if (size == typeMap.end()) return false;
      // As the entry read it: inline when the count as stored asks for four bytes or fewer.
      const bool inline_value = size->second * getNr(clip(record, 4, 4), endian) <= 4;
      const std::string_view flat = inline_value
                                        ? clip(record, 8, 4)
                                        : clip(layout.tiff, getNr(clip(record, 8, 4), endian), size->second * o.count);
      if (t.valueFlat != flat) return false;
    }
  }
  return true;
}

Bytes Exif::binary() const {
  const Layout* layout = layout_.get();
  // Nothing changed: the data as they were read, however they were laid out.
  if (layout && !layout->tiff.empty() && asRead(*layout)) return Bytes("Exif\0\0", 6) + layout->tiff;
  const bool editable = layout && layout->editable && endian == layout->mark;
  return Bytes("Exif\0\0", 6) + rebuilt(editable ? layout : nullptr);
}

Bytes Exif::rebuilt(const Layout* layout) const {
  Rewrite::Forced forced;
  forced.values.assign(layout ? layout->valueAlone.size() : 0, false);
  for (;;) {
    Rewrite rewrite(*this, layout, forced);
    Bytes out = rewrite.write();
    if (!layout || !rewrite.force(out, forced)) return out;
  }
}

}  // namespace jpegmeta
