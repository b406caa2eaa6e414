#include "jpegmeta/exif_layout.h"

#include <algorithm>
#include <array>

#include "jpegmeta/block_bytes.h"

namespace jpegmeta {
namespace {

using detail::clip;
using detail::User;

// The item sizes of the types an entry may have, those the lists pass over included: FLOAT
// (11), DOUBLE (12) and IFD (13); 0 for a type of unknown size.
std::uint64_t item_size(std::uint64_t type) {
  constexpr std::array<std::uint64_t, 14> sizes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  return type < sizes.size() ? sizes[type] : 0;
}

constexpr std::uint64_t ifd_type = 13;
constexpr std::uint16_t thumbnail_offset = 0x0201, thumbnail_length = 0x0202;
constexpr int deepest = 2;                 // directories nested below one that no list holds
constexpr std::uint64_t most_offsets = 8;  // directories an IFD-typed entry leads to

}  // namespace

Exif::Layout::Layout(std::uint64_t serial, Bytes data, Bytes mark)
    : serial(serial), tiff(std::move(data)), mark(std::move(mark)), map(tiff.size()), budget_(tiff.size() / 12 + 16) {}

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
  const std::string_view record = clip(tiff, at, 12);
  passed.push_back({list, position, Bytes(record)});
  mapUnlistedValue(at + 8, static_cast<std::uint16_t>(getNr(record.substr(0, 2), mark)),
                   getNr(record.substr(2, 2), mark), getNr(record.substr(4, 4), mark), User::passedOver, index, 0);
}

void Exif::Layout::mapUnlistedValue(std::uint64_t field, std::uint16_t tag, std::uint64_t type, std::uint64_t count,
                                    User user, std::uint32_t index, int depth) {
  const std::uint64_t size = item_size(type), length = size * count;
  if (size == 0) return;  // a type of unknown size: nothing known to lead anywhere
  std::uint64_t value = field;
  if (length > 4) {
    value = getNr(clip(tiff, field, 4), mark);
    map.claim(value, value + length, user, index);
  }
  const bool pointer = tag == pointer::EXIF || tag == pointer::GPS || tag == pointer::INTEROP;
  if (type != ifd_type && !(pointer && type == type::LONG && count == 1)) return;
  const std::uint64_t offsets = std::min(count, most_offsets);
  for (std::uint64_t k = 0; k < offsets && value + 4 * (k + 1) <= tiff.size() && budget_ > 0; ++k) {
    --budget_;  // before the directory, which may spend the rest
    mapUnlisted(getNr(clip(tiff, value + 4 * k, 4), mark), user, index, depth + 1);
  }
}

void Exif::Layout::mapUnlisted(std::uint64_t at, User user, std::uint32_t index, int depth) {
  if (at >= tiff.size() || depth > deepest || !unlisted_.insert(at).second) return;
  const std::uint64_t n = getNr(clip(tiff, at, 2), mark);
  map.claim(at, at + 2 + 12 * n + 4, user, index);
  std::optional<std::uint64_t> thumbnail, length;
  // IFD1 is read whole, as far as the data hold it; what pointers lead to, within the budget.
  const bool budgeted = depth > 0;
  for (std::uint64_t i = 0; i < n && (!budgeted || budget_ > 0); ++i) {
    const std::uint64_t record = at + 2 + 12 * i;
    if (record + 12 > tiff.size()) break;
    if (budgeted) --budget_;
    const std::uint64_t type = getNr(clip(tiff, record + 2, 2), mark);
    if (item_size(type) == 0) continue;  // leads nowhere known
    const auto tag = static_cast<std::uint16_t>(getNr(clip(tiff, record, 2), mark));
    const std::uint64_t count = getNr(clip(tiff, record + 4, 4), mark);
    const bool number = count == 1 && (type == type::LONG || type == type::SHORT);
    const std::uint64_t field = getNr(clip(tiff, record + 8, type == type::SHORT ? 2 : 4), mark);
    if (tag == thumbnail_offset && number) thumbnail = field;
    if (tag == thumbnail_length && number) length = field;
    mapUnlistedValue(record + 8, tag, type, count, user, index, depth);
  }
  if (thumbnail && length) map.claim(*thumbnail, *thumbnail + *length, user, index);
}

void Exif::Layout::finish(std::optional<std::uint64_t> ifd1) {
  map.claim(0, 8, User::header, 0);
  tailAt = ifd1;
  if (ifd1 && *ifd1 < tiff.size()) {
    unlisted_.clear();  // IFD1 is mapped as its own, whatever a passed-over entry led to
    mapUnlisted(*ifd1, User::ifd1, 0, 0);
  }
  // The other directories' next-directory offsets are neither read nor written; the four bytes
  // behind their entries are theirs where nothing else uses them, so that they stay with them.
  for (std::size_t d = 1; d < directories.size(); ++d) {
    auto& dir = directories[d];
    if (!dir) continue;
    const std::uint64_t end = dir->at + 2 + 12 * dir->count;
    const std::vector<detail::Range> free = map.unclaimed(end);
    if (free.empty() || free.front().start != end || free.front().end < end + 4) continue;
    map.claim(end, end + 4, User::directory, static_cast<std::uint32_t>(d));
    dir->next = true;
  }
  if (ifd1 && *ifd1 < tiff.size()) {
    // Every other byte from IFD1 on belongs to the tail too, whatever it holds.
    for (const detail::Range& gap : map.unclaimed(*ifd1)) map.claim(gap.start, gap.end, User::tail, 0);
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

}  // namespace jpegmeta
