// libFuzzer target for the EXIF block: the input is an APP1 payload. A block that parses
// must rebuild, with nothing changed, to the same bytes; no getter may fail on it. With its
// description changed, it must rebuild to a block that reads back with the new description,
// every other entry as it was and, where it was edited in place, IFD1's entries and thumbnail
// and a maker note's values as they were. Whatever a rewrite writes reads back: with the tail
// left out or one of its bytes changed too. A description set long and short by turns, read
// back each time, settles a plain block within a few rewrites: from then on neither the long
// nor the short one grows.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "jpegmeta/exif.h"

using jpegmeta::Bytes;
using jpegmeta::Exif;
using jpegmeta::Tag;
using jpegmeta::Value;

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "exif_fuzz: %s\n", what);
  std::abort();
}

bool is_pointer(const Tag& t) {
  const auto n = t.number();
  return n == jpegmeta::pointer::EXIF || n == jpegmeta::pointer::GPS || n == jpegmeta::pointer::INTEROP;
}

// Whether two entries' value fields hold the same bytes, a value of fewer than four bytes
// padded with zeros as a field holds it.
bool same_field(const Tag& x, const Tag& y) {
  const Bytes &a = x.valueFlat, &b = y.valueFlat;
  if (a.size() >= 4 && b.size() >= 4) return a == b;
  auto padded = [](const Bytes& v) { return v.size() < 4 ? v + Bytes(4 - v.size(), '\0') : v; };
  return padded(a) == padded(b);
}

// Pointer entries are compared by id: the rebuild writes their offsets. The value of an entry
// numbered `given` is compared by its bytes alone: it holds what setValue was given. Such an
// entry may be new, and a new entry is written in tag order: those entries are compared among
// themselves, every other entry in its place.
void expect_same(const Exif& a, const Exif& b, std::optional<std::uint16_t> given = std::nullopt) {
  auto apart = [&](const Exif::Ifd& list) {
    std::array<std::vector<const Tag*>, 2> split;  // the others, then those numbered `given`
    for (const Tag& t : list) split[given && t.number() == *given].push_back(&t);
    return split;
  };
  const auto la = a.ifds();
  const auto lb = b.ifds();
  for (std::size_t i = 0; i < la.size(); ++i) {
    const auto sa = apart(*la[i]), sb = apart(*lb[i]);
    for (std::size_t part = 0; part < sa.size(); ++part) {
      if (sa[part].size() != sb[part].size()) fail("a list changed its length");
      for (std::size_t k = 0; k < sa[part].size(); ++k) {
        const Tag& x = *sa[part][k];
        const Tag& y = *sb[part][k];
        if (x.id != y.id) fail("an entry changed its id");
        if (is_pointer(x)) continue;
        if (x.type != y.type || x.count != y.count || x.len != y.len) fail("an entry changed its type or count");
        if (!same_field(x, y)) fail("an entry changed its value bytes");
        if (x.value != y.value && part == 0) fail("an entry changed its value");
      }
    }
  }
}

// A number of the TIFF data, 0 past their end.
std::uint64_t number_of(std::string_view tiff, std::uint64_t at, std::uint64_t width) {
  return at + width <= tiff.size() ? jpegmeta::getNr(tiff.substr(at, width), tiff.substr(0, 2)) : 0;
}

// Where IFD1 stands (0 for none), when a rewrite edits the TIFF data in place; nothing when it
// lays them out anew (a broken IFD0, or IFD0 or IFD1 over the header).
std::optional<std::uint64_t> edited_in_place(std::string_view tiff) {
  if (tiff.size() < 8 || (tiff.substr(0, 2) != "II" && tiff.substr(0, 2) != "MM")) return std::nullopt;
  const std::uint64_t ifd0 = number_of(tiff, 4, 4), n = number_of(tiff, ifd0, 2);
  if (ifd0 < 8 || ifd0 + 2 + 12 * n + 4 > tiff.size()) return std::nullopt;
  const std::uint64_t at = number_of(tiff, ifd0 + 2 + 12 * n, 4);
  if (at != 0 && at < 8) return std::nullopt;
  return at;
}

// IFD1 as a reader sees it in TIFF data edited in place: each entry's twelve bytes and the
// bytes of its value, and of the thumbnail, where they stood inside the data read and clear of
// the header, whose offset of IFD0 a rewrite may change. Nothing when the data would be laid
// out anew, or when IFD1 is cut short.
struct Ifd1 {
  struct Entry {
    Bytes record;
    std::optional<Bytes> value;
    // Its count or offset led past the end of the data: a rewrite may write it to end there,
    // and only its tag and type must stay.
    bool loose = false;
    // It leads to a directory: a rewrite writes it 0 where that directory is past repair.
    bool pointer = false;
  };
  std::vector<Entry> entries;
  std::optional<Bytes> thumbnail;  // the bytes the data hold of it
};

// Whether after keeps what before held.
bool kept(const Ifd1& before, const Ifd1& after) {
  if (before.entries.size() != after.entries.size() || before.thumbnail != after.thumbnail) return false;
  for (std::size_t i = 0; i < before.entries.size(); ++i) {
    const Ifd1::Entry& b = before.entries[i];
    const Ifd1::Entry& a = after.entries[i];
    if (b.loose) {
      if (b.record.substr(0, 4) != a.record.substr(0, 4)) return false;
    } else if (b.pointer) {
      if (b.record.substr(0, 8) != a.record.substr(0, 8) ||
          (b.record.substr(8) != a.record.substr(8) && a.record.substr(8) != Bytes(4, '\0')))
        return false;
    } else if (b.record != a.record || b.value != a.value) {
      return false;
    }
  }
  return true;
}

std::optional<Ifd1> ifd1_of(std::string_view tiff, std::uint64_t within) {
  const std::optional<std::uint64_t> in_place = edited_in_place(tiff);
  if (!in_place) return std::nullopt;
  const std::uint64_t at = *in_place;
  auto number = [&](std::uint64_t from, std::uint64_t width) { return number_of(tiff, from, width); };
  Ifd1 ifd1;
  if (at == 0) return ifd1;
  // A directory cut short by the end of the data is made whole: its count changes.
  const std::uint64_t count = number(at, 2);
  if (at + 2 + 12 * count + 4 > tiff.size()) return std::nullopt;
  auto stretch = [&](std::uint64_t from, std::uint64_t size) -> std::optional<Bytes> {
    if (from >= 8 && from + size <= within) return Bytes(tiff.substr(from, size));
    return std::nullopt;
  };
  auto item_size = [](std::uint64_t type) -> std::uint64_t {
    return type < 14 ? std::array<std::uint64_t, 14>{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4}[type] : 0;
  };
  std::optional<std::uint64_t> thumbnail, length;
  std::size_t length_entry = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t record = at + 2 + 12 * i;
    const std::uint64_t tag = number(record, 2), type = number(record + 2, 2), items = number(record + 4, 4);
    const std::uint64_t item = item_size(type), value = number(record + 8, 4);
    const bool pointer =
        type == 13 || ((tag == 0x8769 || tag == 0x8825 || tag == 0xA005 || tag == 0x014A) && type == 4);
    Ifd1::Entry entry{Bytes(tiff.substr(record, 12)), std::nullopt, false, pointer && items == 1};
    entry.loose = (item * items > 4 && value + item * items > tiff.size()) || (pointer && value >= tiff.size());
    const std::uint64_t size = jpegmeta::itemSize(type);
    if (size != 0 && size * items > 4) entry.value = stretch(value, size * items);
    // The thumbnail's offset and length are each one LONG or SHORT in its field.
    const bool one = items == 1 && (type == jpegmeta::type::LONG || type == jpegmeta::type::SHORT);
    const std::uint64_t held = one ? number(record + 8, type == jpegmeta::type::SHORT ? 2 : 4) : 0;
    if (tag == 0x0201 && one) thumbnail = held;
    if (tag == 0x0202 && one) {
      length = held;
      length_entry = ifd1.entries.size();
    }
    ifd1.entries.push_back(std::move(entry));
  }
  if (thumbnail && length) {
    // What the data read held of it: a length that leads past their end is cut to end there,
    // but where another piece uses its field, it stays as it was.
    const std::uint64_t there = *thumbnail < within ? std::min(*length, within - *thumbnail) : 0;
    if (there < *length) ifd1.entries[length_entry].loose = true;
    // A thumbnail over IFD1's own entries changes with the fields written in them.
    const bool over = *thumbnail < at + 2 + 12 * count + 4 && at < *thumbnail + there;
    if (*thumbnail != 0 && !over) ifd1.thumbnail = stretch(*thumbnail, there);
  }
  return ifd1;
}

// The out-of-line values of a maker note in the EXIF directory, read as Canon's and others' are:
// a directory at the note's start in the block's byte order, offsets from the TIFF header. Each
// value whole within the data, clear of the header, by where it stands. Nothing where the note is
// not such a directory, or has a TIFF header of its own, by which readers would read it instead.
std::vector<std::pair<std::uint64_t, Bytes>> maker_note_values(std::string_view tiff) {
  if (!edited_in_place(tiff)) return {};
  auto number = [&](std::uint64_t at, std::uint64_t width) { return number_of(tiff, at, width); };
  auto item_size = [](std::uint64_t type) {
    return type < 14 ? std::array<std::uint64_t, 14>{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4}[type] : 0;
  };
  // The last EXIF pointer of IFD0 and the first maker note of the directory it leads to, both
  // of types the lists hold, the directory whole.
  auto find = [&](std::uint64_t dir, std::uint16_t tag, bool last) -> std::optional<std::uint64_t> {
    std::optional<std::uint64_t> record;
    for (std::uint64_t i = 0, n = number(dir, 2); i < n && (last || !record); ++i)
      if (number(dir + 2 + 12 * i, 2) == tag) record = dir + 2 + 12 * i;
    return record;
  };
  const std::uint64_t ifd0 = number(4, 4);
  const auto pointer = find(ifd0, jpegmeta::pointer::EXIF, true);
  if (!pointer || number(*pointer + 2, 2) != jpegmeta::type::LONG || number(*pointer + 4, 4) != 1) return {};
  const std::uint64_t exif = number(*pointer + 8, 4), exif_count = number(exif, 2);
  if (exif < 8 || exif + 2 + 12 * exif_count > tiff.size()) return {};
  const auto note = find(exif, 0x927C, false);
  if (!note || jpegmeta::itemSize(number(*note + 2, 2)) != 1) return {};
  const std::uint64_t size = number(*note + 4, 4), at = number(*note + 8, 4);
  if (size <= 4 || at < 8 || at + size > tiff.size()) return {};
  const std::string_view bytes = tiff.substr(at, size);
  for (std::uint64_t h = 0; h + 4 <= std::min<std::uint64_t>(bytes.size(), 68); ++h)
    if (bytes.substr(h, 4) == std::string_view("II*\0", 4) || bytes.substr(h, 4) == std::string_view("MM\0*", 4))
      return {};
  const std::uint64_t n = number(at, 2);
  if (n == 0 || 2 + 12 * n > size) return {};
  std::vector<std::pair<std::uint64_t, Bytes>> values;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t record = at + 2 + 12 * i, item = item_size(number(record + 2, 2));
    if (item == 0) return {};
    const std::uint64_t length = item * number(record + 4, 4), value = number(record + 8, 4);
    if (length <= 4) continue;
    if (value >= tiff.size()) return {};  // read from another base, then
    if (value >= 8 && value + length <= tiff.size()) values.emplace_back(value, Bytes(tiff.substr(value, length)));
  }
  return values;
}

void read_everything(const Exif& b) {
  (void)b.dict();
  (void)b.getDescription();
  (void)b.getComments();
  (void)b.getOriginalDate();
  (void)b.getCamera();
  (void)b.getPixelsResolution();
  (void)b.getXYResolution();
  (void)b.getLightSource();
  (void)b.getFlash();
  (void)b.getExposure();
  (void)b.getSubjectDistance();
  (void)b.getFocalLength();
  (void)b.getImageSize();
  // Every entry's label and value as a caller takes them. Their texts are left out: building
  // them cannot fail, and took a tenth of the run.
  for (const auto* list : b.ifds())
    for (const Tag& t : *list) {
      (void)t.niceID();
      (void)t.getValue();
    }
}

const Bytes long_text(200, 'L'), short_text(20, 's');

// Whether TIFF data hold only what the lists and a plain IFD1 are made of: every directory
// whole and apart from the others, IFD1 apart from the lists' values too, no entry of a type
// the lists pass over, no maker note or SubIFDs, strips, tiles and a thumbnail within the data,
// and an IFD1 whose entries lead nowhere but to values within the data. Others can hold
// directories that overlap or run past the end, which the first rewrites make whole or give up,
// one step at a time, and pieces that lead past the end, which a block claims once it has grown
// over them.
bool plain(std::string_view tiff) {
  const std::optional<std::uint64_t> ifd1 = edited_in_place(tiff);
  if (!ifd1) return false;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen{{0, 8}}, values;
  auto directory = [&](std::uint64_t at, bool last) {
    const std::uint64_t n = number_of(tiff, at, 2), end = at + 2 + 12 * n + 4;
    if (at < 8 || end > tiff.size()) return false;
    for (const auto& [from, to] : seen)
      if (at < to && from < end) return false;
    if (last)
      for (const auto& [from, to] : values)
        if (at < to && from < end) return false;
    seen.emplace_back(at, end);
    // Offsets, then byte counts, of the strips, the tiles and the thumbnail.
    std::array<std::array<std::vector<std::uint64_t>, 2>, 3> pieces;
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t record = at + 2 + 12 * i, tag = number_of(tiff, record, 2);
      const std::uint64_t type = number_of(tiff, record + 2, 2), count = number_of(tiff, record + 4, 4);
      const std::uint64_t size = jpegmeta::itemSize(type);
      if (size == 0) return false;
      const std::uint64_t value = number_of(tiff, record + 8, 4);
      if (size * count > 4) values.emplace_back(value, value + size * count);
      if (tag == 0x927C || tag == 0x014A) return false;
      constexpr std::array<std::uint16_t, 6> named{0x0111, 0x0117, 0x0144, 0x0145, 0x0201, 0x0202};
      if (const auto k = std::ranges::find(named, tag) - named.begin(); k < 6) {
        if (type != jpegmeta::type::LONG && type != jpegmeta::type::SHORT) return false;
        const std::uint64_t at_items = size * count <= 4 ? record + 8 : value;
        for (std::uint64_t item = 0; item < count && item < 64; ++item)
          pieces[k / 2][k % 2].push_back(number_of(tiff, at_items + item * size, size));
      }
      if (last && ((tag == 0x8769 || tag == 0x8825 || tag == 0xA005) ||
                   (size * count > 4 && value + size * count > tiff.size())))
        return false;
    }
    for (const auto& [offsets, counts] : pieces)
      for (std::size_t k = 0; k < std::min(offsets.size(), counts.size()); ++k)
        if (offsets[k] + counts[k] > tiff.size()) return false;
    return true;
  };
  // The pointer entries the lists follow, and where they lead.
  auto follow = [&](std::uint64_t at, std::uint16_t tag) -> std::optional<std::uint64_t> {
    for (std::uint64_t i = 0, n = number_of(tiff, at, 2); i < n; ++i)
      if (number_of(tiff, at + 2 + 12 * i, 2) == tag) return number_of(tiff, at + 2 + 12 * i + 8, 4);
    return std::nullopt;
  };
  const std::uint64_t ifd0 = number_of(tiff, 4, 4);
  if (!directory(ifd0, false)) return false;
  for (const std::uint16_t tag : {jpegmeta::pointer::EXIF, jpegmeta::pointer::GPS}) {
    const auto at = follow(ifd0, tag);
    if (!at || *at == 0) continue;
    if (!directory(*at, false)) return false;
    if (tag != jpegmeta::pointer::EXIF) continue;
    const auto interop = follow(*at, jpegmeta::pointer::INTEROP);
    if (interop && *interop != 0 && !directory(*interop, false)) return false;
  }
  return *ifd1 == 0 || directory(*ifd1, true);
}

// The block as edited, rebuilt, must read back.
Exif read_back(const Exif& edited) {
  const Bytes built = edited.binary();
  try {
    return Exif(built);
  } catch (const jpegmeta::Error&) {
    fail("a rewrite does not read back");
  }
}

// From the block that the first long description gave, where it is plain: the description set
// short and long by turns reads back each time, with every other entry as it was, and within ten
// rewrites the block settles, each text taking what it took two rewrites before, or at least no
// more. A block may take some rewrites to settle: one whose values the first rewrites move, say,
// leaves room behind that a block whose pointers cannot all be followed does not take again. Then, for any block, a
// changed tail moves with all it holds, and a rebuild that leaves the tail out (and with it
// bytes that shared values may need) reads back.
void expect_cycles(Exif block) {
  constexpr int last = 10;
  std::array<std::size_t, last + 1> sizes{block.tiff.size()};
  for (int round = 1; round <= (plain(block.tiff) ? last : 0); ++round) {
    const Bytes& text = round % 2 ? short_text : long_text;
    try {
      block.setDescription(text);
    } catch (const jpegmeta::ValueError&) {
      // An entry 270 whose type took the long text as whole items, but not the short one: it
      // now holds a value its bytes do not.
      return;
    }
    Exif next = read_back(block);
    expect_same(block, next, 270);
    if (next.getEntries(270).front()->type == jpegmeta::type::ASCII && next.getDescription() != Value(text))
      fail("the description does not read back");
    block = std::move(next);
    sizes[round] = block.tiff.size();
    // Settled: each text takes what it took two rewrites before.
    if (round >= 3 && sizes[round] == sizes[round - 2] && sizes[round - 1] == sizes[round - 3]) break;
    if (round == last && (sizes[round] > sizes[round - 2] || sizes[round - 1] > sizes[round - 3]))
      fail("a block grows with every read-edit-write cycle");
  }
  if (block.ifd1.empty()) return;
  block.ifd1.back() ^= 1;
  Exif moved = read_back(block);
  expect_same(block, moved);
  moved.ifd1.clear();
  expect_same(moved, read_back(moved));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes input(reinterpret_cast<const char*>(data), size);
  std::optional<Exif> first;
  try {
    first.emplace(input);
  } catch (const jpegmeta::Error&) {
    return 0;  // a pointer that holds no offset
  }
  read_everything(*first);
  Bytes built;
  try {
    built = first->binary();
  } catch (const jpegmeta::ValueError&) {
    fail("a block nothing changed in does not rebuild");
  }
  // Past the identifier, which a rebuild writes as "Exif\0\0"; a block of no TIFF data at
  // all is laid out anew.
  if (size > 6 && std::string_view(built).substr(6) != std::string_view(input).substr(6))
    fail("a block nothing changed in rebuilds to other bytes");

  Exif changed = std::move(*first);  // no longer needed as it was
  try {
    changed.setDescription(long_text);
    built = changed.binary();
  } catch (const jpegmeta::ValueError&) {
    return 0;  // an entry 270 of a type that takes no text
  }
  std::optional<Exif> third;
  try {
    third.emplace(built);
  } catch (const jpegmeta::Error&) {
    fail("a changed block does not parse");
  }
  expect_same(changed, *third, 270);
  const std::vector<Tag*> description = changed.getEntries(270);
  if (description.front()->type == jpegmeta::type::ASCII && third->getDescription() != changed.getDescription())
    fail("the description does not read back");
  if (size > 6) {
    const std::string_view tiff = std::string_view(input).substr(6);
    const auto before = ifd1_of(tiff, tiff.size());
    if (before) {
      const auto after = ifd1_of(std::string_view(built).substr(6), tiff.size());
      if (!after || !kept(*before, *after)) fail("IFD1 changed");
    }
    const std::string_view rebuilt = std::string_view(built).substr(6);
    for (const auto& [at, value] : maker_note_values(tiff))
      if (rebuilt.substr(at, value.size()) != value) fail("a maker note's value changed");
  }
  expect_cycles(std::move(*third));
  return 0;
}
