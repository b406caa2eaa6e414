// The rebuild of an EXIF block, in two steps: plan where each piece goes, then write it.
//
// A block read from data is edited over those data. The map of the data (exif_layout.h) says
// what uses each byte; a piece stays where it was when it is unchanged, a directory is
// written over its old place when it fits and nothing else uses that place, and anything else
// goes to the first range that fits among the bytes nothing uses any more and the zero bytes
// nothing used, or behind the end. Bytes that nothing uses any more are cleared, and cut where
// they end the data. Directories that the end of the data cut short are made whole first, so
// that nothing written behind them is read as theirs. A block made from nothing is laid out
// anew.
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

// Puts the bytes that differ from those `read` held there, and those past its end.
void put_changed(Bytes& out, std::uint64_t at, const Bytes& bytes, std::string_view read) {
  if (out.size() < at + bytes.size()) out.resize(static_cast<std::size_t>(at + bytes.size()), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (at + i >= read.size() || bytes[i] != read[at + i]) out[at + i] = bytes[i];
}

// The tail as the caller changed it, made ready to stand at `to`: its bytes start at `from` of
// the data read. Bytes the caller left as they were and that only the lists' pieces used
// (copies of them, which the lists no longer lead to) are cleared; a directory that the end of
// the tail cuts short is made whole; every offset its directories hold that leads into it, of
// whatever type, the thumbnail's and the strips' included, is moved with it.
class MovedTail {
 public:
  // read: the data read from `from` on; listed: the bytes of those that only the lists' pieces
  // used.
  MovedTail(Bytes tail, std::uint64_t from, std::string_view read, const std::vector<Range>& listed, const Bytes& mark)
      : tail_(std::move(tail)), from_(from), end_(from + tail_.size()), mark_(mark) {
    for (const Range& r : listed)
      for (std::uint64_t at = r.start; at < r.end && at - from < std::min(tail_.size(), read.size()); ++at)
        if (tail_[at - from] == read[at - from]) tail_[at - from] = '\0';
    detail::ByteMap map(end_);
    detail::UnlistedWalk walk(tail_, from, mark, map, true);
    walk.directory(from, User::ifd1, 0, 0);
    offsets_ = walk.offsets();
    walk.settle().write(tail_, from, mark, [](const detail::Claim&) { return true; });
  }

  std::uint64_t size() const { return tail_.size(); }
  Bytes at(std::uint64_t to) && {
    for (const detail::UnlistedWalk::Offset& o : offsets_) {
      const auto field = static_cast<std::size_t>(o.at - from_);
      const std::uint64_t held = getNr(std::string_view(tail_).substr(field, static_cast<std::size_t>(o.width)), mark_);
      if (held >= from_ && held < end_ && held - from_ + to < (std::uint64_t{1} << (8 * o.width)))
        put(tail_, field, setNr(held - from_ + to, o.width, mark_));
    }
    return std::move(tail_);
  }

 private:
  Bytes tail_;
  std::uint64_t from_, end_;  // where the tail stood in the data read, and where it ended
  const Bytes& mark_;
  std::vector<detail::UnlistedWalk::Offset> offsets_;
};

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

  void plan();
  bool mine(const Tag& t) const {
    return layout_ && t.origin.block == layout_->serial && t.origin.entry < layout_->valueAlone.size();
  }
  bool kept(const detail::Claim& c) const;
  const Layout::Directory* was(std::size_t d) const {
    return layout_ && layout_->directories[d] ? &*layout_->directories[d] : nullptr;
  }
  // Whether a directory written where it was ends with four bytes it writes as its next
  // offset: IFD0's, one that shrank, and one that had none of its own or had them cut short.
  bool writesNext(std::size_t d) const { return d == 0 || total_[d] < was(d)->count || zeroNext_[d]; }
  // The bytes of a directory written where it was.
  std::uint64_t stayingSize(std::size_t d) const {
    return 2 + 12 * total_[d] + (writesNext(d) || was(d)->next ? 4 : 0);
  }
  // Whether another piece that stays uses some of the bytes behind the entries of directory d
  // as read, which it claims as its next offset.
  bool sharesNext(std::size_t d) const;
  // The bytes the lists' entries take from the budget of a reader of the rebuilt block.
  std::uint64_t readingCost() const;
  // Where the entry's record was among its directory's entries as read, if it was read there.
  std::optional<std::uint64_t> position(std::size_t d, const Tag& t) const;
  // One record of a directory: an entry of its list, or one the list passes over.
  struct Record {
    std::uint16_t number;
    std::size_t entry;
    const Layout::PassedOver* passed;
  };
  // The records of directory d in the order they are written. Those read there keep their
  // order, the passed-over ones their places among them; an entry added goes before the first
  // of them whose tag number is greater, as TIFF's ascending order asks.
  std::vector<Record> ordered(std::size_t d) const;
  // The entry's value field, its out-of-line value written where it stays or where the room gives.
  Bytes field(const Tag& t, const std::optional<std::uint64_t>& stays, detail::Room& room);

  const Exif& block_;
  const Layout* layout_;
  const Forced& forced_;
  const Bytes mark_;

  Tail tail_ = Tail::removed;
  std::array<const Tag*, 4> pointer_{};  // the pointer entry a reader follows to each list
  std::array<bool, 4> written_{};
  std::array<bool, 4> stays_{};
  std::array<bool, 4> zeroNext_{};        // a staying directory gets four zero bytes behind its entries
  std::array<std::uint64_t, 4> total_{};  // entries, the passed-over ones included
  std::array<std::vector<const Layout::PassedOver*>, 4> passed_;
  std::array<std::vector<std::optional<std::uint64_t>>, 4> staying_;  // where unchanged values stay
  std::vector<bool> valueKept_;                                       // by entry serial
  std::vector<Range> used_;                                           // what stays where it was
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
  valueKept_.assign(layout_ ? layout_->valueAlone.size() : 0, false);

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

    // An unchanged value stays; a changed one goes where the room gives, like anything that
    // moves: written over its old place, a value that shrank would leave the rest of that place
    // behind it, where a value that grew could no longer go.
    staying_[d].assign(list.size(), std::nullopt);
    if (!written_[d]) continue;
    for (std::size_t k = 0; k < list.size(); ++k) {
      const Tag& t = list[k];
      const Tag::Origin& o = t.origin;
      const std::uint64_t size = t.valueFlat.size();
      if (size <= 4 || !mine(t) || o.size == 0 || forced_.values[o.entry] || linked(d, t)) continue;
      if (size > o.size || clip(layout_->tiff, o.at, size) != t.valueFlat) continue;
      staying_[d][k] = o.at;
      valueKept_[o.entry] = true;
      used_.push_back({o.at, o.at + size});
    }
  }

  if (layout_)
    for (const detail::Claim& c : layout_->map.claims())
      if (c.user != User::directory && c.user != User::value && kept(c)) used_.push_back(c.range);

  // A directory that stays with next-offset bytes of its own that the end of the data cuts short
  // writes them whole where no other piece that stays uses them. One with none of its own takes
  // the four behind its entries where nothing that stays uses them: whatever came to stand
  // there would be read as its next offset.
  for (std::size_t d = 1; d < lists.size(); ++d) {
    if (stays_[d] && was(d)->next) zeroNext_[d] = !was(d)->whole && !sharesNext(d);
    if (!stays_[d] || writesNext(d) || was(d)->next) continue;
    const std::uint64_t end = was(d)->at + 2 + 12 * total_[d];
    if (std::ranges::any_of(used_, [&](const Range& r) { return r.start < end + 4 && end < r.end; })) continue;
    zeroNext_[d] = true;
    used_.push_back({end, end + 4});
  }
}

bool Exif::Rewrite::sharesNext(std::size_t d) const {
  const std::uint64_t end = was(d)->at + 2 + 12 * was(d)->count;
  return layout_->map.anyOver(
      {end, end + 4}, [&](const detail::Claim& c) { return kept(c) && !(c.user == User::directory && c.index == d); });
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
    case User::data:
      return true;
    case User::spare:
      return false;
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

std::vector<Exif::Rewrite::Record> Exif::Rewrite::ordered(std::size_t d) const {
  const Ifd& list = *block_.ifds()[d];
  const Layout* read = block_.layout_.get();
  std::vector<Record> out, added;
  out.reserve(static_cast<std::size_t>(total_[d]));
  auto passed = passed_[d].begin();
  auto pass_before = [&](std::uint64_t position) {
    for (; passed != passed_[d].end() && (*passed)->position < position; ++passed)
      out.push_back({static_cast<std::uint16_t>(getNr(clip((*passed)->record, 0, 2), mark_)), 0, *passed});
  };
  for (std::size_t k = 0; k < list.size(); ++k) {
    const Tag& t = list[k];
    const Tag::Origin& o = t.origin;
    if (const auto p = position(d, t)) {
      pass_before(*p);
      out.push_back({t.number(), k, nullptr});
    } else if (read && o.block == read->serial && o.entry >= read->entries[d].first &&
               o.entry - read->entries[d].first < read->entries[d].count) {
      out.push_back({t.number(), k, nullptr});  // read there, in a block laid out anew
    } else {
      added.push_back({t.number(), k, nullptr});
    }
  }
  pass_before(std::numeric_limits<std::uint64_t>::max());
  if (added.empty()) return out;
  std::ranges::stable_sort(added, {}, &Record::number);
  std::vector<Record> all;
  all.reserve(out.size() + added.size());
  auto next = added.begin();
  for (const Record& r : out) {
    for (; next != added.end() && next->number < r.number; ++next) all.push_back(*next);
    all.push_back(r);
  }
  all.insert(all.end(), next, added.end());
  return all;
}

Bytes Exif::Rewrite::field(const Tag& t, const std::optional<std::uint64_t>& stays, detail::Room& room) {
  const std::uint64_t size = t.valueFlat.size();
  if (size <= 4) return t.valueFlat + Bytes(static_cast<std::size_t>(4 - size), '\0');
  if (stays) return setNr(*stays, 4, mark_);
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
    out_.resize(static_cast<std::size_t>(end), '\0');  // next offsets that were cut short
    for (Range r : layout_->map.freed(used_)) {
      r.end = std::min(r.end, end);
      if (r.start >= r.end) break;
      std::fill_n(out_.begin() + static_cast<std::ptrdiff_t>(r.start), r.end - r.start, '\0');
      freed.push_back(r);
    }
    // What the end of the data cut short is made whole where it stays.
    // What a mend or fix writes was found clear of all else that stays when the data were mapped.
    layout_->ends.write(out_, 0, mark_, [&](const detail::Claim& c) { return kept(c); });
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

    Bytes records;
    records.reserve(static_cast<std::size_t>(2 + 12 * total_[d] + 4));
    detail::appendNr(records, total_[d], 2, mark_);
    for (const Record& r : ordered(d)) {
      if (r.passed) {
        records += r.passed->record;
        continue;
      }
      const Tag& t = list[r.entry];
      Bytes value;
      if (const std::size_t to = linked(d, t); to && pointer_[to] == &t) {
        pointer_at[to] = at + records.size();
        value = t.valueFlat.substr(0, 4);  // its offset is written below
        value.resize(4, '\0');
      } else {
        value = field(t, staying_[d][r.entry], room);
      }
      records += t.id;
      detail::appendNr(records, t.type, 2, mark_);
      detail::appendNr(records, t.count, 4, mark_);
      records += value;
    }
    if (d == 0) {
      next_field = at + records.size();
      // An offset that led past the end of the data is not kept: what is appended would stand there.
      const bool tail_stays = tail_ == Tail::unchanged && !block_.ifd1.empty();
      records += setNr(tail_stays ? *layout_->tailAt : 0, 4, mark_);
    } else if (!stays_[d] || writesNext(d)) {
      records += Bytes(4, '\0');  // no next directory
    }
    // A shared directory that stays is already there, but for what it changes: writing its
    // other bytes again would undo a change made to the bytes it shares (the header's offset
    // of IFD0, a field made to end with the data), hiding it from the check that moves the
    // directory.
    if (!stays_[d] || dir->alone)
      put(out_, at, records);
    else
      put_changed(out_, at, records, layout_->tiff);

    if (d > 0) aim(d, !layout_ && list.empty() ? 0 : at);
  }

  if (tail_ == Tail::changed) {
    const std::uint64_t from = block_.tailAt_.value_or(0);
    const std::string_view read = layout_ ? clip(layout_->tiff, from, layout_->tiff.size()) : std::string_view();
    MovedTail tail(block_.ifd1, from, read, layout_ ? layout_->listedOnly(from) : std::vector<Range>(), mark_);
    const std::uint64_t at = room.take(tail.size());
    put(out_, at, std::move(tail).at(at));
    put(out_, next_field, setNr(at, 4, mark_));
  }
  // A reader refuses entries that would take more than four times the data's bytes, as values
  // shared by many entries would: a rebuild that left out more than its shared values allow
  // (a thumbnail, say) is filled with zero bytes to the size that reads back.
  const std::uint64_t cost = readingCost();
  if (cost > 4 * out_.size()) out_.resize(static_cast<std::size_t>((cost + 3) / 4), '\0');
  return std::move(out_);
}

std::uint64_t Exif::Rewrite::readingCost() const {
  std::uint64_t cost = 0;
  for (const Ifd* list : block_.ifds())
    for (const Tag& t : *list)
      if (t.len > 4) cost += jpegmeta::readingCost(t.type, t.bytes, t.len);
  return cost;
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
      const std::uint64_t size = itemSize(t.type);
      if (size == 0) return false;
      // As the entry read it: inline when the count as stored asks for four bytes or fewer.
      const bool inline_value = size * getNr(clip(record, 4, 4), endian) <= 4;
      const std::string_view flat =
          inline_value ? clip(record, 8, 4) : clip(layout.tiff, getNr(clip(record, 8, 4), endian), size * o.count);
      if (t.valueFlat != flat) return false;
    }
  }
  return true;
}

Bytes Exif::binary() const {
  Layout* layout = layout_.get();
  // Nothing changed: the data as they were read, however they were laid out.
  if (layout && !layout->tiff.empty() && asRead(*layout)) return Bytes("Exif\0\0", 6) + layout->tiff;
  const bool editable = layout && endian == layout->mark && layout->finished().editable;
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
