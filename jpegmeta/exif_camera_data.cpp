#include "jpegmeta/exif_camera_data.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>

#include "jpegmeta/block_bytes.h"
#include "jpegmeta/tag.h"

namespace jpegmeta::detail {
namespace {

constexpr std::uint64_t float_type = 11, double_type = 12;
constexpr std::uint64_t header_size = 8;  // the TIFF header, which holds the offset of IFD0

// How far into a maker note its directory or TIFF header may stand: behind the longest
// identifier a camera writes, with room to spare.
constexpr std::uint64_t identifier_reach = 64;
// How deep a maker note's IFD-typed entries are followed, and how many offsets each.
constexpr int deepest_note = 2;
constexpr std::uint64_t most_note_offsets = 8;

std::string_view other_mark(std::string_view mark) { return mark == "II" ? "MM" : "II"; }

}  // namespace

std::uint64_t item_size(std::uint64_t type) {
  if (type == float_type || type == ifd_type) return 4;
  return type == double_type ? 8 : itemSize(type);
}

std::uint64_t TiffView::number(std::uint64_t at, std::uint64_t width) const {
  return at < base ? 0 : getNr(clip(data, at - base, width), mark);
}

void ImageData::entry(const TiffView& view, std::uint64_t record, std::uint64_t& items) {
  const auto tag = static_cast<std::uint16_t>(view.number(record, 2));
  const std::uint64_t type = view.number(record + 2, 2), count = view.number(record + 4, 4);
  if (type != type::LONG && type != type::SHORT) return;
  const std::uint64_t width = type == type::SHORT ? 2 : 4;
  if (tag == thumbnail_offset && count == 1) {
    thumbnail_ = view.number(record + 8, width);
    fields_.push_back({record + 8, width});
  }
  if (tag == thumbnail_length && count == 1) length_ = {view.number(record + 8, width), Field{record + 8, width}};
  const bool offsets = tag == strip_offsets || tag == tile_offsets;
  Named* named = nullptr;
  if (tag == strip_offsets || tag == strip_byte_counts) named = &strips_;
  if (tag == tile_offsets || tag == tile_byte_counts) named = &tiles_;
  if (!named) return;
  std::vector<std::uint64_t>& read = offsets ? named->offsets : named->counts;
  const std::uint64_t at = count * width <= 4 ? record + 8 : view.number(record + 8, 4);
  for (std::uint64_t k = 0; k < count && view.holds(at + k * width, width) && items > 0; ++k, --items) {
    // The header's offset of IFD0 names no image data: read as such, it would claim IFD0. Its
    // piece lies nowhere in the data.
    const bool header = at + k * width < header_size;
    if (offsets && !header) fields_.push_back({at + k * width, width});
    read.push_back(header ? std::numeric_limits<std::uint64_t>::max() : view.number(at + k * width, width));
  }
}

std::vector<ImageData::Piece> ImageData::pieces() const {
  std::vector<Piece> out;
  for (const Named* named : {&strips_, &tiles_})
    for (std::size_t k = 0; k < std::min(named->offsets.size(), named->counts.size()); ++k)
      out.push_back({named->offsets[k], named->counts[k]});
  return out;
}

std::optional<ImageData::Thumbnail> ImageData::thumbnail() const {
  if (!thumbnail_ || !length_) return std::nullopt;
  return Thumbnail{*thumbnail_, length_->first, length_->second};
}

std::optional<MakerNote> findMakerNote(const TiffView& view, std::uint64_t at, std::uint64_t size) {
  if (at < view.base || at >= view.end()) return std::nullopt;
  const std::string_view note = clip(view.data, at - view.base, size);
  // The entries of a directory at p, when it fits in the note, every entry's type is known and
  // every out-of-line value begins within the data from one of the bases.
  auto entries = [&](std::uint64_t p, std::string_view mark, std::initializer_list<std::uint64_t> bases) {
    if (p + 2 > note.size()) return std::uint64_t{0};
    const std::uint64_t n = getNr(note.substr(p, 2), mark);
    if (n == 0 || p + 2 + 12 * n > note.size()) return std::uint64_t{0};
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::string_view record = note.substr(p + 2 + 12 * i, 12);
      const std::uint64_t item = item_size(getNr(record.substr(2, 2), mark));
      if (item == 0) return std::uint64_t{0};
      if (item * getNr(record.substr(4, 4), mark) <= 4) continue;
      const std::uint64_t value = getNr(record.substr(8, 4), mark);
      if (std::ranges::none_of(bases, [&](std::uint64_t base) { return base + value < view.end(); }))
        return std::uint64_t{0};
    }
    return n;
  };
  // A TIFF header of its own names its byte order and where the directory stands.
  for (std::uint64_t h = 0; h + 8 <= note.size() && h <= identifier_reach; ++h) {
    const std::string_view head = note.substr(h, 4);
    if (head != std::string_view("II*\0", 4) && head != std::string_view("MM\0*", 4)) continue;
    const std::string_view mark = head.substr(0, 2);
    const std::uint64_t p = h + getNr(note.substr(h + 4, 4), mark);
    if (p >= h && entries(p, mark, {0, at, at + h}) > 0) return MakerNote{at + p, Bytes(mark), {0, at, at + h}};
  }
  // Else a directory at its start or, behind an identifier, the place that gives the longest
  // one: noise in an identifier may pass for a short one.
  const std::array<std::string_view, 2> marks{view.mark, other_mark(view.mark)};
  for (const std::string_view mark : marks)
    if (entries(0, mark, {0, at}) > 0) return MakerNote{at, Bytes(mark), {0, at}};
  std::optional<MakerNote> best;
  std::uint64_t most = 0;
  for (std::uint64_t p = 1; p <= identifier_reach && p + 2 <= note.size(); ++p)
    for (const std::string_view mark : marks)
      if (const std::uint64_t n = entries(p, mark, {0, at}); n > most) {
        most = n;
        best = MakerNote{at + p, Bytes(mark), {0, at}};
      }
  return best;
}

bool walkMakerNote(const TiffView& view, const MakerNote& note, std::uint64_t& budget,
                   const std::function<void(Range)>& use) {
  const TiffView own{view.data, view.base, note.mark};
  bool known = true;
  auto walk = [&](auto& self, std::uint64_t at, int depth) -> void {
    if (!own.holds(at, 2)) return;
    const std::uint64_t n = own.number(at, 2);
    use({at, at + 2 + 12 * n + 4});
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t record = at + 2 + 12 * i;
      if (!own.holds(record, 12)) return;
      if (budget == 0) {
        known = false;
        return;
      }
      --budget;
      const std::uint64_t type = own.number(record + 2, 2), count = own.number(record + 4, 4);
      if (item_size(type) == 0) {
        known = false;
        continue;
      }
      const std::uint64_t length = item_size(type) * count;
      const std::uint64_t value = own.number(record + 8, 4);
      if (length > 4)
        for (const std::uint64_t base : note.bases) use({base + value, base + value + length});
      if (type != ifd_type || count == 0) continue;
      if (depth >= deepest_note) {
        known = false;
        continue;
      }
      for (const std::uint64_t base : note.bases) {
        const std::uint64_t offsets = length > 4 ? base + value : record + 8;
        for (std::uint64_t k = 0; k < std::min(count, most_note_offsets) && own.holds(offsets + 4 * k, 4); ++k)
          if (offsets + 4 * k >= header_size) self(self, base + own.number(offsets + 4 * k, 4), depth + 1);
      }
    }
  };
  walk(walk, note.directory, 0);
  return known;
}

}  // namespace jpegmeta::detail
