#include "jpegmeta/exif_layout.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "jpegmeta/block_bytes.h"

namespace jpegmeta {
namespace {

using detail::clip;
using detail::item_size;
using detail::User;

// The first zero byte of [from, end), or end; and the first byte that is not zero. Every byte
// that nothing claims is looked at: a word at a time where it can be.
const char* first_zero(const char* from, const char* end) {
  const void* zero = std::memchr(from, 0, static_cast<std::size_t>(end - from));
  return zero ? static_cast<const char*>(zero) : end;
}

const char* first_not_zero(const char* from, const char* end) {
  for (std::uint64_t word = 0; end - from >= 8; from += 8) {
    std::memcpy(&word, from, 8);
    if (word != 0) break;
  }
  return std::find_if(from, end, [](char c) { return c != '\0'; });
}

constexpr int deepest = 2;                 // directories nested below one that no list holds
constexpr std::uint64_t most_offsets = 8;  // directories an IFD-typed entry leads to

}  // namespace

namespace detail {

UnlistedWalk::UnlistedWalk(std::string_view data, std::uint64_t base, const Bytes& mark, ByteMap& map, bool moving)
    : data_(data),
      base_(base),
      mark_(mark),
      map_(map),
      moving_(moving),
      budget_(data.size() / 12 + 16),
      strips_(data.size()) {}

void UnlistedWalk::offset(std::uint64_t at, std::uint64_t width) {
  if (moving_) offsets_.push_back({at, width});
}

std::uint64_t UnlistedWalk::number(std::uint64_t at, std::uint64_t width) const {
  return at < base_ ? 0 : getNr(clip(data_, at - base_, width), mark_);
}

void UnlistedWalk::value(std::uint64_t field, std::uint16_t tag, std::uint64_t type, std::uint64_t count, User user,
                         std::uint32_t index, int depth, Range record) {
  const std::uint64_t size = item_size(type), length = size * count;
  if (size == 0) {
    opaque_ = true;  // where its value stands cannot be told
    return;
  }
  std::uint64_t value = field;
  if (length > 4) {
    value = number(field, 4);
    if (holds(field, 4)) offset(field, 4);
    claimWhole(value, length, user, index);
    // A value the end of the data cuts short keeps the items the data hold.
    const std::uint64_t end = base_ + data_.size();
    if (value + length > end && holds(field - 4, 4)) {
      const std::uint64_t items = value < end ? (end - value) / size : 0;
      fix(field - 4, 4, items, user, index, {value, value + items * size}, true, record);
    }
  }
  if (tag == detail::maker_note && length > 4) makerNote(value, length, user, index);
  const bool pointer = tag == pointer::EXIF || tag == pointer::GPS || tag == pointer::INTEROP;
  const bool long_pointers = type == type::LONG && ((pointer && count == 1) || tag == sub_ifds);
  if (type != ifd_type && !long_pointers) return;
  const std::uint64_t offsets = std::min(count, most_offsets);
  if (count > most_offsets) opaque_ = true;
  // In an array the end cuts short, the field is nobody's but the array's.
  const bool owned = value == field || holds(value, length);
  const Range array = value == field ? record : Range{value, value + length};
  for (std::uint64_t k = 0; k < offsets && holds(value + 4 * k, 4); ++k) {
    if (budget_ == 0) {
      opaque_ = true;
      return;
    }
    --budget_;  // before the directory, which may spend the rest
    // The header's offset of IFD0 is no entry's pointer: read as one, it would follow IFD0.
    if (value + 4 * k < 8) continue;
    offset(value + 4 * k, 4);
    const std::uint64_t target = number(value + 4 * k, 4);
    // Past the end of the data, or to a directory that cannot be made whole, it leads nowhere.
    fix(value + 4 * k, 4, 0, user, index, {}, owned, array);
    fixes_.back().target = target;
    directory(target, user, user == User::ifd1 ? 1 : index, depth + 1);  // IFD1's own are index 0
  }
}

void UnlistedWalk::entry(std::uint64_t record, User user, std::uint32_t index) {
  const std::size_t first = fixes_.size();
  value(record + 8, static_cast<std::uint16_t>(number(record, 2)), number(record + 2, 2), number(record + 4, 4), user,
        index, 0, {record, record + 12});
  for (std::size_t i = first; i < fixes_.size(); ++i)
    fixes_[i].record = fixes_[i].at >= record && fixes_[i].at < record + 12;
}

void UnlistedWalk::directory(std::uint64_t at, User user, std::uint32_t index, int depth) {
  if (at < base_ || at - base_ >= data_.size() || walked_.contains(at)) return;
  if (depth > deepest) {
    opaque_ = true;
    return;
  }
  walked_.insert(at);
  const std::uint64_t n = number(at, 2);
  const std::uint64_t next = at + 2 + 12 * n;
  const std::size_t first = map_.claims().size();
  const Range owner{at, std::min(next + 4, map_.size())};
  map_.claim(at, next + 4, user, index);
  std::optional<std::size_t> cut;
  if (holds(at, next + 4 - at)) {
    offset(next, 4);
    if (number(next, 4) >= base_ + data_.size()) fix(next, 4, 0, user, index, {}, true, owner);
  } else {
    cut = cut_.size();
    cut_.push_back({at, n, user, index, {first, first}, {fixes_.size(), fixes_.size()}, {}, 0});
  }
  const TiffView view{data_, base_, mark_};
  ImageData image;
  // One that no pointer led to is read whole, as far as the data hold it; the others within
  // the budget.
  const bool budgeted = depth > 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t record = at + 2 + 12 * i;
    if (!holds(record, 12)) break;
    if (budgeted && budget_ == 0) {
      opaque_ = true;
      break;
    }
    if (budgeted) --budget_;
    if (cut) cut_[*cut].records.push_back(fixes_.size());
    image.entry(view, record, strips_);
    value(record + 8, static_cast<std::uint16_t>(number(record, 2)), number(record + 2, 2), number(record + 4, 4), user,
          index, depth, owner);
  }
  for (const ImageData::Field& f : image.offsetFields()) offset(f.at, f.width);
  if (const auto thumbnail = image.thumbnail()) {
    claimWhole(thumbnail->at, thumbnail->length, user, index);
    // A thumbnail the end of the data cuts short keeps the bytes the data hold.
    const std::uint64_t end = base_ + data_.size();
    if (thumbnail->at + thumbnail->length > end) {
      const std::uint64_t held = thumbnail->at < end ? end - thumbnail->at : 0;
      fix(thumbnail->lengthField.at, thumbnail->lengthField.width, held, user, index,
          {thumbnail->at, thumbnail->at + held}, true, owner);
    }
  }
  for (const ImageData::Piece& piece : image.pieces()) claimWhole(piece.at, piece.size, user, index);
  if (cut) {
    cut_[*cut].claims.second = map_.claims().size();
    cut_[*cut].fixes.second = fixes_.size();
  }
}

void UnlistedWalk::listed(std::uint64_t at, std::uint64_t count, std::uint32_t index) {
  const TiffView view{data_, base_, mark_};
  ImageData image;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t record = at + 2 + 12 * i;
    if (!holds(record, 12)) break;
    image.entry(view, record, strips_);
    const auto tag = static_cast<std::uint16_t>(number(record, 2));
    const std::uint64_t type = number(record + 2, 2), items = number(record + 4, 4);
    const std::uint64_t length = itemSize(type) * items;
    if (tag == detail::maker_note && length > 4) makerNote(number(record + 8, 4), length, User::data, index);
    // Its field or its value, the lists' own, holds the offsets of the directories.
    if (tag == sub_ifds && type == type::LONG)
      directories(length > 4 ? number(record + 8, 4) : record + 8, items, User::data, index, 1);
  }
  if (const auto thumbnail = image.thumbnail()) claimWhole(thumbnail->at, thumbnail->length, User::data, index);
  for (const ImageData::Piece& piece : image.pieces()) claimWhole(piece.at, piece.size, User::data, index);
}

void UnlistedWalk::directories(std::uint64_t at, std::uint64_t count, User user, std::uint32_t index, int depth) {
  if (count > most_offsets) opaque_ = true;
  for (std::uint64_t k = 0; k < std::min(count, most_offsets) && holds(at + 4 * k, 4); ++k)
    if (at + 4 * k >= 8) directory(number(at + 4 * k, 4), user, index, depth);  // never the header's offset of IFD0
}

void UnlistedWalk::makerNote(std::uint64_t at, std::uint64_t size, User user, std::uint32_t index) {
  // One that the end of the data cuts short no reader takes, and one over the TIFF header would
  // take the block's own header for its.
  if (at < 8 || !holds(at, size)) return;
  const TiffView view{data_, base_, mark_};
  const std::optional<MakerNote> note = findMakerNote(view, at, size);
  if (!note ||
      !walkMakerNote(view, *note, budget_, [&](Range r) { claimWhole(r.start, r.end - r.start, user, index); }))
    opaque_ = true;
}

void UnlistedWalk::fix(std::uint64_t at, std::uint64_t width, std::uint64_t value, User user, std::uint32_t index,
                       Range holds, bool owned, Range owner) {
  fixes_.push_back({at, width, value, user, index, holds, false, owned, std::nullopt, owner});
}

void UnlistedWalk::claimWhole(std::uint64_t at, std::uint64_t size, User user, std::uint32_t index) {
  if (at <= map_.size() && size <= map_.size() - at) map_.claim(at, at + size, user, index);
}

std::vector<UnlistedWalk::Offset> UnlistedWalk::offsets() const {
  std::vector<Offset> all = offsets_;
  std::ranges::sort(all, [](const Offset& a, const Offset& b) { return a.at < b.at; });
  all.erase(std::unique(all.begin(), all.end(), [](const Offset& a, const Offset& b) { return a.at == b.at; }),
            all.end());
  return all;
}

std::vector<Range> UnlistedWalk::held() const {
  std::vector<Range> out;
  for (const Fix& f : fixes_)
    if (f.user == User::ifd1 && f.index == 0 && f.holds.start < f.holds.end) out.push_back(f.holds);
  return out;
}

std::vector<UnlistedWalk::Directory> UnlistedWalk::mendable() const {
  if (cut_.empty()) return {};
  // What the walks of cut directories claimed goes or changes with them, and the lists' pieces
  // move; everything else stands in the way.
  const std::vector<Claim>& claims = map_.claims();
  std::vector<Range> settled;
  for (std::size_t i = 0; i < claims.size(); ++i)
    if (claims[i].user != User::directory && claims[i].user != User::value &&
        std::ranges::none_of(cut_, [&](const Directory& d) { return i >= d.claims.first && i < d.claims.second; }))
      settled.push_back(claims[i].range);
  const std::vector<Range> ifd1_holds = held();
  const std::uint64_t size = map_.size();
  // The first byte from `from` on that one of them uses; what IFD1's own values hold stands in
  // the way of the others.
  bool own = false;
  auto next_used = [&](std::uint64_t from) {
    std::uint64_t first = size;
    for (const Range& r : settled)
      if (r.end > from) first = std::min(first, std::max(r.start, from));
    for (const Range& r : ifd1_holds)
      if (!own && r.end > from) first = std::min(first, std::max(r.start, from));
    return first;
  };

  std::vector<Directory> out;
  for (Directory d : cut_) {
    own = d.user == User::ifd1 && d.index == 0;
    // Its count must be its own; its entries end where the data end or, with the next offset
    // behind them, where another claim begins.
    if (next_used(d.at) < std::min(d.at + 2, size)) continue;
    const std::uint64_t limit = next_used(std::min(d.at + 2, size));
    if (limit < size && limit < d.at + 2 + 4) continue;
    d.kept = limit < size ? (limit - d.at - 2 - 4) / 12 : (size >= d.at + 2 ? (size - d.at - 2) / 12 : 0);
    d.kept = std::min(d.kept, d.count);
    out.push_back(d);
  }
  return out;
}

void UnlistedWalk::mend(Bytes& out, std::uint64_t base, const Directory& d, const Bytes& mark) {
  out.replace(static_cast<std::size_t>(d.at - base), 2, setNr(d.kept, 2, mark));
  out.replace(static_cast<std::size_t>(d.at + 2 + 12 * d.kept - base), 4, Bytes(4, '\0'));
}

UnlistedWalk::Ends UnlistedWalk::settle() {
  Ends ends;
  ends.mended = mendable();
  std::unordered_set<std::uint64_t> broken_at;
  // The fixes that the entries of a broken directory lead to, or those a mended one no longer
  // holds, are none of theirs.
  std::vector<bool> stale(cut_.empty() ? 0 : fixes_.size());
  std::vector<std::pair<std::size_t, std::size_t>> broken;
  for (const Directory& d : cut_) {
    const auto mended = std::ranges::find(ends.mended, d.at, &Directory::at);
    std::size_t from = d.fixes.first;
    if (mended == ends.mended.end()) {
      broken.push_back(d.claims);
      broken_at.insert(d.at);
    } else
      from = mended->kept < d.records.size() ? d.records[mended->kept] : d.fixes.second;
    std::fill(stale.begin() + from, stale.begin() + d.fixes.second, true);
  }
  // A directory that a broken one leads to goes with it.
  std::erase_if(ends.mended, [&](const Directory& d) {
    return std::ranges::any_of(broken, [&](const auto& span) {
      return d.claims.first >= span.first && d.claims.first < span.second && d.claims != span;
    });
  });
  map_.drop(broken);
  // Never the header; a pointer only where it leads past the end or to a broken directory.
  for (std::size_t i = 0; i < fixes_.size(); ++i) {
    const Fix& f = fixes_[i];
    const bool leads = !f.target || *f.target >= base_ + data_.size() || broken_at.contains(*f.target);
    if (f.at >= 8 && leads && (stale.empty() || !stale[i])) ends.fixes.push_back(f);
  }
  if (ends.fixes.empty()) return ends;
  // A field that another piece uses besides stays as it is: the field of a claim of its own
  // stands in that claim alone, but for the lists' pieces, which overlap that claim and so move
  // where their bytes change; one of an array that the end cuts short, in none. What IFD1's own
  // values hold stands in the way of the others. Decided here, for every piece as if it stays,
  // so that what a fix holds is claimed only where the fix is made.
  const std::vector<Range> ifd1_holds = held();
  ByteMap claims(map_.size());  // the claims so far, sealed to be looked up
  for (const Claim& c : map_.claims()) claims.claim(c.range.start, c.range.end, c.user, c.index);
  claims.seal();
  std::erase_if(ends.fixes, [&](const Fix& f) {
    if (f.record) return false;
    const Range field{f.at, f.at + f.width};
    auto meets = [&](const Range& r) { return r.start < field.end && field.start < r.end; };
    if (!(f.user == User::ifd1 && f.index == 0) && std::ranges::any_of(ifd1_holds, meets)) return true;
    return claims.anyOver(field, [&](const Claim& c) {
      if (!f.owned) return true;
      const bool listed = c.user == User::directory || c.user == User::value;
      return !listed && !(c.range == f.owner && c.user == f.user && c.index == f.index);
    });
  });
  return ends;
}

void UnlistedWalk::apply(Bytes& out, std::uint64_t base, const Fix& f, const Bytes& mark) {
  out.replace(static_cast<std::size_t>(f.at - base), static_cast<std::size_t>(f.width), setNr(f.value, f.width, mark));
}

}  // namespace detail

Exif::Layout::Layout(std::uint64_t serial, Bytes data, Bytes mark)
    : serial(serial),
      tiff(std::move(data)),
      mark(std::move(mark)),
      map(tiff.size()),
      unlisted(tiff, 0, this->mark, map) {}

void Exif::Layout::mapDirectory(std::size_t list, std::uint64_t at, std::uint64_t count) {
  directories[list] = Directory{at, count};
  // IFD0's next-directory offset is read and rewritten; the others' are neither.
  map.claim(at, at + 2 + 12 * count + (list == 0 ? 4 : 0), User::directory, static_cast<std::uint32_t>(list));
}

void Exif::Layout::readEntry(std::size_t list, std::uint64_t record, Tag& entry, bool mapped) {
  const std::uint32_t serial_ = ++entriesRead_;
  if (entries[list].count++ == 0) entries[list].first = serial_;
  entry.origin = {serial, serial_, record, entry.count, 0, 0};
  if (!mapped) return;
  const std::uint64_t claimed = entry.bytes * getNr(clip(tiff, record + 4, 4), mark);
  if (claimed <= 4 || entry.valueFlat.empty()) return;
  entry.origin.at = getNr(clip(tiff, record + 8, 4), mark);
  entry.origin.size = entry.valueFlat.size();
  map.claim(entry.origin.at, entry.origin.at + entry.origin.size, User::value, serial_);
}

void Exif::Layout::passOver(std::size_t list, std::uint64_t position, std::uint64_t at) {
  const auto index = static_cast<std::uint32_t>(passed.size());
  passed.push_back({list, position, at, Bytes(clip(tiff, at, 12))});
  unlisted.entry(at, User::passedOver, index);
}

const Exif::Layout& Exif::Layout::finished() {
  std::call_once(finished_, [this] { finish(); });
  return *this;
}

void Exif::Layout::finish() {
  const std::optional<std::uint64_t> ifd1 = tailAt;
  map.claim(0, 8, User::header, 0);
  for (std::size_t d = 0; d < directories.size(); ++d)
    if (directories[d]) unlisted.listed(directories[d]->at, directories[d]->count, static_cast<std::uint32_t>(d));
  if (ifd1 && *ifd1 < tiff.size()) {
    unlisted.restart();  // IFD1 is mapped as its own, whatever a passed-over entry led to
    unlisted.directory(*ifd1, User::ifd1, 0, 0);
  }
  ends = unlisted.settle();
  // What a value or thumbnail the end cut short holds is its own from now on, as it will be
  // when the rewrite is read.
  for (const detail::UnlistedWalk::Fix& f : ends.fixes) map.claim(f.holds.start, f.holds.end, f.user, f.index);
  // A passed-over entry's twelve bytes go wherever its directory is written: they are fixed here.
  std::erase_if(ends.fixes, [&](const detail::UnlistedWalk::Fix& f) {
    if (!f.record) return false;
    PassedOver& p = passed[f.index];
    if (f.at + f.width <= p.at + p.record.size()) detail::UnlistedWalk::apply(p.record, p.at, f, mark);
    return true;
  });
  // The other directories' next-directory offsets are neither read nor written; the bytes
  // behind their entries, up to four, are theirs, also where another piece shares some of them,
  // so that they stay with them and none of them is ever taken as room.
  for (std::size_t d = 1; d < directories.size(); ++d) {
    auto& dir = directories[d];
    if (!dir) continue;
    const std::uint64_t end = dir->at + 2 + 12 * dir->count, last = std::min(end + 4, tiff.size());
    if (end >= last) continue;
    map.claim(end, last, User::directory, static_cast<std::uint32_t>(d));
    dir->next = true;
    dir->whole = last == end + 4;
  }
  // Zero bytes that nothing uses are what earlier rewrites cleared: room again, behind IFD1 too;
  // but a few between other bytes, which no value or directory could take, stay with them.
  // Where something holds data whose pointers cannot be followed, no byte is known to be free,
  // and none is room. Every other byte from IFD1 on belongs to the tail, whatever it holds.
  constexpr std::uint64_t least_room = 4;
  const bool known = !unlisted.opaque();
  const std::uint64_t tail = ifd1 && *ifd1 < tiff.size() ? *ifd1 : tiff.size();
  const std::vector<detail::Range> gaps = map.unclaimed(0);
  const char* data = tiff.data();
  for (const detail::Range& gap : gaps) {
    const char* const end = data + gap.end;
    const char* kept = data + gap.start;  // where the bytes that stay began
    auto keep = [&](const char* to) {
      const auto from = static_cast<std::uint64_t>(kept - data), until = static_cast<std::uint64_t>(to - data);
      if (until > tail) map.claim(std::max(from, tail), until, User::tail, 0);
    };
    for (const char* at = kept; at < end;) {
      const char* zeros = first_zero(at, end);
      const char* after = first_not_zero(zeros, end);
      const bool room =
          known && (after - zeros >= static_cast<std::ptrdiff_t>(least_room) || after == data + tiff.size());
      if (zeros < end && room) {
        keep(zeros);
        map.claim(static_cast<std::uint64_t>(zeros - data), static_cast<std::uint64_t>(after - data), User::spare, 0);
        kept = after;
      }
      at = after;
    }
    keep(end);
  }
  map.seal();

  valueAlone.assign(entriesRead_ + 1, false);
  for (const detail::Claim& c : map.claims()) {
    if (c.user == User::value) valueAlone[c.index] = c.alone;
    if (c.user == User::directory) directories[c.index]->alone = directories[c.index]->alone && c.alone;
  }
  const auto& ifd0 = directories[0];
  editable = tiff.size() >= 8 && ifd0 && ifd0->at >= 8 && (!ifd1 || *ifd1 >= 8);
}

std::vector<detail::Range> Exif::Layout::listedOnly(std::uint64_t from) const {
  // The lists' pieces less IFD1 and the tail: the map's frees of the one with the other in use.
  detail::ByteMap listed(tiff.size());
  std::vector<detail::Range> owned;
  for (const detail::Claim& c : map.claims()) {
    if (c.range.end <= from || c.user == User::spare) continue;
    if (c.user == User::ifd1 || c.user == User::tail || c.user == User::data)
      owned.push_back(c.range);
    else
      listed.claim(std::max(c.range.start, from), c.range.end, c.user, c.index);
  }
  listed.seal();
  return listed.freed(std::move(owned));
}

}  // namespace jpegmeta
