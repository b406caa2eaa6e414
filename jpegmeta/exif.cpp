#include "jpegmeta/exif.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <unordered_map>

#include "jpegmeta/block_bytes.h"
#include "jpegmeta/exif_tags.h"

namespace jpegmeta {
namespace {

using detail::clip;
using detail::hex;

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

}  // namespace

TagId::TagId(std::string_view bytes) : id_(bytes) {
  if (bytes.size() != 2) throw ValueError("a tag id is 2 bytes, not " + repr(bytes));
}

// What a parsed block remembers of the data it was read from, shared by its copies.
struct Exif::Layout {
  struct Directory {
    std::uint64_t at;
    std::uint64_t count;
    bool alone = true;  // shares no byte with another directory, the header or the tail
  };
  // A stretch of the data that something read stands in.
  struct Span {
    std::uint64_t start, end;
    enum Kind { structure, value, tail } kind;
    std::size_t list = 0, entry = 0;  // of a value
  };

  std::uint64_t serial = 0;  // what the origins of its entries name
  Bytes tiff;
  // Each list's directory, when it was read whole and no other list was read from it.
  std::array<std::optional<Directory>, 4> directories;
  // The value slots that overlap nothing else read, by start: a changed value may go there.
  std::unordered_map<std::uint64_t, std::uint64_t> exclusive;
  bool editable = false;
  std::vector<Span> spans;  // while the block is read
};

Exif::Exif(const std::optional<Bytes>& value) {
  if (!value) throw Error("EXIF must not be empty");
  const Bytes& payload = *value;
  tiff = payload.size() > 6 ? payload.substr(6) : Bytes();
  endian = Bytes(clip(payload, 6, 2));
  if (!tiff.empty() && endian != "II" && endian != "MM")
    throw ValueError("a TIFF header begins with 'II' or 'MM', not " + repr(endian));
  if (exif::DEBUG) std::cout << "endian " << endian << '\n';
  // Legitimate blocks copy each value once per reading of its directory, and a directory is
  // read at most four times; more is a block whose entries share their value bytes.
  valueBudget_ = 4 * static_cast<std::uint64_t>(tiff.size());
  std::vector<Link> links{
      {pointer::EXIF, std::nullopt, &exif, {{pointer::INTEROP, std::nullopt, &interop, {}}}},
      {pointer::GPS, std::nullopt, &gps, {}},
  };
  static std::atomic<std::uint64_t> serials{0};
  auto layout = std::make_shared<Layout>();
  layout->serial = ++serials;
  reading_ = layout.get();
  parse_ifd(getNr(clip(payload, 10, 4), endian), ifd0, std::move(links));
  reading_ = nullptr;
  recordLayout(*layout);
  layout_ = std::move(layout);
}

void Exif::recordLayout(Layout& layout) {
  layout.tiff = tiff;
  std::vector<Layout::Span>& spans = layout.spans;
  spans.push_back({0, std::min<std::uint64_t>(8, tiff.size()), Layout::Span::structure});
  if (!ifd1.empty()) spans.push_back({ifd1Offset_, tiff.size(), Layout::Span::tail});

  // A value that shares its bytes with a directory or the header would change under a
  // rewrite of those: it gets a place of its own instead.
  const auto lists = ifds();
  std::vector<Layout::Span> structures;  // the header, at most four directories and the tail
  std::ranges::copy_if(spans, std::back_inserter(structures),
                       [](const Layout::Span& s) { return s.kind != Layout::Span::value; });
  auto overlaps = [](const Layout::Span& a, const Layout::Span& b) { return a.start < b.end && b.start < a.end; };
  for (std::size_t d = 0; d < layout.directories.size(); ++d) {
    auto& read = layout.directories[d];
    if (!read) continue;
    const Layout::Span own{read->at, read->at + 2 + 12 * read->count + (d == 0 ? 4 : 0), Layout::Span::structure};
    read->alone = std::ranges::count_if(structures, [&](const Layout::Span& s) { return overlaps(s, own); }) == 1;
  }
  std::erase_if(structures, [](const Layout::Span& s) { return s.kind == Layout::Span::tail; });
  for (const Layout::Span& v : spans) {
    if (v.kind != Layout::Span::value) continue;
    if (std::ranges::any_of(structures, [&](const Layout::Span& s) { return overlaps(s, v); }))
      (*lists[v.list])[v.entry].origin = {};
  }
  std::ranges::sort(spans, [](const Layout::Span& a, const Layout::Span& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  std::uint64_t reached = 0;  // the furthest end of the spans before
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const Layout::Span& s = spans[i];
    const bool alone = s.start >= reached && (i + 1 == spans.size() || spans[i + 1].start >= s.end);
    if (alone && s.kind == Layout::Span::value && (*lists[s.list])[s.entry].origin.block == layout.serial)
      layout.exclusive.emplace(s.start, s.end);
    reached = std::max(reached, s.end);
  }
  spans = {};

  const auto& ifd0_read = layout.directories[0];
  layout.editable = tiff.size() >= 8 && ifd0_read && ifd0_read->at >= 8 && (ifd1.empty() || ifd1Offset_ >= 8);
}

Exif::Exif(const Exif& other)
    : endian(other.endian),
      tiff(other.tiff),
      ifd0(other.ifd0),
      exif(other.exif),
      gps(other.gps),
      interop(other.interop),
      ifd1(other.ifd1),
      ifd1Offset_(other.ifd1Offset_),
      layout_(other.layout_) {
  adopt();
}

Exif::Exif(Exif&& other) noexcept
    : endian(std::move(other.endian)),
      tiff(std::move(other.tiff)),
      ifd0(std::move(other.ifd0)),
      exif(std::move(other.exif)),
      gps(std::move(other.gps)),
      interop(std::move(other.interop)),
      ifd1(std::move(other.ifd1)),
      ifd1Offset_(other.ifd1Offset_),
      layout_(std::move(other.layout_)) {
  adopt();
}

Exif& Exif::operator=(const Exif& other) {
  if (this != &other) {
    Exif copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Exif& Exif::operator=(Exif&& other) noexcept {
  endian = std::move(other.endian);
  tiff = std::move(other.tiff);
  ifd0 = std::move(other.ifd0);
  exif = std::move(other.exif);
  gps = std::move(other.gps);
  interop = std::move(other.interop);
  ifd1 = std::move(other.ifd1);
  ifd1Offset_ = other.ifd1Offset_;
  layout_ = std::move(other.layout_);
  adopt();
  return *this;
}

void Exif::adopt() {
  for (Ifd* list : ifds())
    for (Tag& tag : *list) tag.parent = this;
}

std::string Exif::ifdName(const Ifd& ifd) const {
  if (&ifd == &ifd0) return "IFD0";
  if (&ifd == &exif) return "EXIF";
  if (&ifd == &gps) return "GPS";
  if (&ifd == &interop) return "INTEROPERABILITY";
  return "";
}

void Exif::parse_ifd(std::uint64_t ifdOffset, Ifd& context, std::vector<Link> next) {
  const std::uint64_t n = ifdOffset < tiff.size() ? getNr(clip(tiff, ifdOffset, 2), endian) : 0;
  if (exif::DEBUG) std::cout << ifdName(context) << " nr tags " << n << '\n';
  const auto lists = ifds();
  const auto list = static_cast<std::size_t>(std::ranges::find(lists, &context) - lists.begin());
  if (reading_ && list < lists.size() && ifdOffset < tiff.size()) {
    // IFD0's next-directory offset is read, and rewritten; the others' are neither.
    const std::uint64_t size = 2 + 12 * n + (list == 0 ? 4 : 0);
    reading_->spans.push_back(
        {ifdOffset, std::min<std::uint64_t>(ifdOffset + size, tiff.size()), Layout::Span::structure});
    const bool taken =
        std::ranges::any_of(reading_->directories, [&](const auto& d) { return d && d->at == ifdOffset; });
    if (ifdOffset + size <= tiff.size() && !taken && !reading_->directories[list])
      reading_->directories[list] = Layout::Directory{ifdOffset, n, true};
  }
  const std::uint64_t entries = ifdOffset + 2;  // ifdOffset is below 2^32
  // Room for the entries that the data holds, so that the list is never moved while it fills.
  const std::uint64_t there = entries < tiff.size() ? (tiff.size() - entries + 11) / 12 : 0;
  context.reserve(context.size() + static_cast<std::size_t>(std::min(n, there)));
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::string_view bytes = clip(tiff, entries + 12 * i, 12);
    if (bytes.empty() && !exif::DEBUG) break;  // the data has ended: no later entry can be built
    // An unsupported type is left out here unless its failure is to be printed: a block of
    // noise holds thousands of them, and building the message of each costs more than the rest.
    if (!exif::DEBUG && !typeMap.contains(getNr(clip(bytes, 2, 2), endian))) continue;
    std::optional<Tag> tag;
    try {
      tag.emplace(bytes, *this, &valueBudget_);
    } catch (const ValueError& e) {
      if (exif::DEBUG) std::cout << "Can't create tag " << e.what() << '\n';
      continue;
    }
    if (reading_ && list < lists.size() && tag->valueFlat.size() > 4) {
      const std::uint64_t at = getNr(clip(bytes, 8, 4), endian);
      tag->origin = {reading_->serial, at, tag->valueFlat.size()};
      reading_->spans.push_back({at, at + tag->valueFlat.size(), Layout::Span::value, list, context.size()});
    }
    context.push_back(std::move(*tag));
    const Tag& built = context.back();
    for (Link& link : next) {
      if (link.pointer != built.number()) continue;
      if (!built.value.isNumber())
        throw ValueError("the pointer " + built.niceID() + " does not hold one offset: " + repr(built.value));
      link.offset = static_cast<std::uint64_t>(built.value.number());
    }
  }

  if (&context == &ifd0) {
    const std::string_view link = clip(tiff, entries + 12 * n, 4);
    if (link != std::string_view("\0\0\0\0", 4)) {
      ifd1Offset_ = getNr(link, endian);
      ifd1 = Bytes(clip(tiff, ifd1Offset_, tiff.size()));
    }
  }

  for (Link& link : next)
    if (link.offset && *link.offset != 0) parse_ifd(*link.offset, *link.context, std::move(link.next));
}

Bytes Exif::binary() const {
  const bool editable = layout_ && layout_->editable && endian == layout_->tiff.substr(0, 2);
  return Bytes("Exif\0\0", 6) + rebuilt(editable ? layout_.get() : nullptr);
}

Bytes Exif::rebuilt(const Layout* layout) const {
  // A directory that shares bytes with another, the header or the tail stays where it was
  // read only when its bytes stay as they were; otherwise it is written again elsewhere.
  std::array<bool, 4> moved{};
  for (;;) {
    std::array<bool, 4> stayed{};
    Bytes out = rebuilt(layout, moved, stayed);
    bool again = false;
    for (std::size_t d = 0; d < moved.size(); ++d) {
      if (!stayed[d] || layout->directories[d]->alone) continue;
      const Layout::Directory& was = *layout->directories[d];
      const std::uint64_t size = 2 + 12 * was.count + (d == 0 ? 4 : 0);
      if (clip(out, was.at, size) != clip(layout->tiff, was.at, size)) again = moved[d] = true;
    }
    if (!again) return out;
  }
}

Bytes Exif::rebuilt(const Layout* layout, const std::array<bool, 4>& moved, std::array<bool, 4>& stayed) const {
  const Bytes mark = written_mark(endian);
  Bytes out = layout ? layout->tiff : mark + setNr(42, 2, mark) + setNr(8, 4, mark);
  // Room for size bytes after everything so far, at an even offset.
  auto append = [&out](std::uint64_t size) {
    if (out.size() % 2) out += '\0';
    const std::uint64_t at = out.size();
    out.resize(static_cast<std::size_t>(at + size), '\0');
    return at;
  };
  auto read_here = [layout](const Tag& t) { return layout && t.origin.block == layout->serial; };
  // A slot that two entries name (one copied from the other) is never written over.
  std::unordered_map<std::uint64_t, int> naming;
  for (const Ifd* list : ifds())
    for (const Tag& t : *list)
      if (read_here(t)) ++naming[t.origin.at];

  // The value field of an entry that is no pointer, placing an out-of-line value.
  auto field_of = [&](const Tag& t) {
    const std::uint64_t size = t.valueFlat.size();
    if (size <= 4) return t.valueFlat + Bytes(4 - size, '\0');
    if (read_here(t)) {
      const Tag::Origin& o = t.origin;
      if (size <= o.size && clip(layout->tiff, o.at, size) == t.valueFlat) return setNr(o.at, 4, mark);
      const auto slot = layout->exclusive.find(o.at);
      if (slot != layout->exclusive.end() && naming[o.at] == 1 && size <= slot->second - o.at) {
        put(out, o.at, t.valueFlat + Bytes(static_cast<std::size_t>(slot->second - o.at - size), '\0'));
        return setNr(o.at, 4, mark);
      }
    }
    const std::uint64_t at = append(size);
    put(out, at, t.valueFlat);
    return setNr(at, 4, mark);
  };

  // The last pointer entry for each linked directory in the directory that its link is read
  // from, the only one a reader follows: where it stands, and the entry.
  std::array<std::optional<std::uint64_t>, 4> pointer_at;
  std::array<const Tag*, 4> pointer_tag{};
  auto aim = [&](std::size_t d, std::uint64_t target) {
    if (!pointer_at[d]) return;
    const Value& held = pointer_tag[d]->value;
    if (held.isNumber() && static_cast<std::uint64_t>(held.number()) == target) return;  // written as it is
    put(out, *pointer_at[d] + 2, setNr(type::LONG, 2, mark) + setNr(1, 4, mark) + setNr(target, 4, mark));
  };
  const std::array<const char*, 4> names{"IFD0", "EXIF", "GPS", "INTEROPERABILITY"};
  // The tail stays where it was read unless it was changed; IFD0's next-directory offset.
  const bool tail_stays = layout && !ifd1.empty() && ifd1Offset_ < layout->tiff.size() &&
                          std::string_view(layout->tiff).substr(ifd1Offset_) == ifd1;
  std::uint64_t next_field = 0;

  const auto lists = ifds();
  for (std::size_t d = 0; d < lists.size(); ++d) {
    const Ifd& list = *lists[d];
    const bool read = layout && layout->directories[d];
    const Layout::Directory was = read ? *layout->directories[d] : Layout::Directory{0, 0, true};
    const std::uint64_t n = list.size();
    // A directory made now and left empty is written only where a block is laid out anew.
    const bool written = !list.empty() || read || !layout;
    if (d > 0 && !list.empty() && !pointer_at[d])
      throw ValueError(std::string("the ") + names[d] + " directory has entries but no pointer entry leads to it");
    if (!written) {
      aim(d, 0);
      continue;
    }
    stayed[d] = read && n <= was.count && !moved[d];
    const std::uint64_t at = stayed[d] ? was.at : append(2 + 12 * n + 4);
    if (d == 0 && at != getNr(clip(out, 4, 4), mark)) put(out, 4, setNr(at, 4, mark));

    Bytes records = setNr(n, 2, mark);
    for (const Tag& t : list) {
      const std::uint16_t number = t.number();
      const std::size_t target = d == 0 && number == pointer::EXIF      ? 1
                                 : d == 0 && number == pointer::GPS     ? 2
                                 : d == 1 && number == pointer::INTEROP ? 3
                                                                        : 0;
      if (target) {
        pointer_at[target] = at + records.size();
        pointer_tag[target] = &t;
      }
      records += t.id + setNr(t.type, 2, mark) + setNr(t.count, 4, mark) + field_of(t);
    }
    if (d == 0) {
      next_field = at + records.size();
      records += setNr(tail_stays ? ifd1Offset_ : 0, 4, mark);
    } else if (!stayed[d] || n < was.count) {
      records += Bytes(4, '\0');  // no next directory
    }
    // A shared directory that stays is already there: writing its bytes again would undo a
    // change made to the bytes it shares (the header's offset of IFD0), hiding it from the
    // check that moves the directory.
    if (!stayed[d] || was.alone || records != clip(layout->tiff, at, records.size())) put(out, at, records);
    if (d > 0) aim(d, list.empty() && !read ? 0 : at);
  }

  if (!ifd1.empty() && !tail_stays) {
    const std::uint64_t at = append(ifd1.size());
    put(out, at, moved_tail(ifd1, ifd1Offset_, at, mark));
    put(out, next_field, setNr(at, 4, mark));
  }
  return out;
}

bool Exif::set(const TagId& tag, const Value& value, Ifd& targetIfd, std::uint64_t type_) {
  const Bytes& id = tag.bigEndian();
  const std::uint64_t wanted = getNr(id);
  for (Ifd* list : ifds())
    for (Tag& entry : *list)
      if (entry.number() == wanted) {
        entry.setValue(value);
        return true;
      }
  targetIfd.push_back(FirstTag(id, value, type_, *this));
  return false;
}

template <typename Block, typename Found>
void Exif::walk(Block& block, const TagIds& tags, Found found) {
  std::vector<Bytes> asked;
  for (const TagId& id : tags.ids()) asked.push_back(block.endian == "II" ? reverse(id.bigEndian()) : id.bigEndian());
  std::size_t results = 0;
  for (auto* list : block.ifds())
    for (auto& entry : *list) {
      if (results == asked.size()) return;
      if (std::find(asked.begin(), asked.end(), entry.id) != asked.end()) {
        found(entry);
        ++results;
      }
    }
}

Value Exif::get(const TagIds& tags, bool parse_value) const {
  std::vector<Value> results;
  walk(*this, tags, [&](const Tag& entry) { results.push_back(entry.getValue(parse_value)); });
  if (results.empty()) return Value();
  if (results.size() == 1) return results.front();
  return Value::list(std::move(results));
}

std::vector<Tag*> Exif::getEntries(const TagIds& tags) {
  std::vector<Tag*> results;
  walk(*this, tags, [&](Tag& entry) { results.push_back(&entry); });
  return results;
}

std::vector<const Tag*> Exif::getEntries(const TagIds& tags) const {
  std::vector<const Tag*> results;
  walk(*this, tags, [&](const Tag& entry) { results.push_back(&entry); });
  return results;
}

std::map<std::string, Exif::Listed> Exif::dict() const {
  std::map<std::string, Listed> listed;
  for (const Ifd* list : ifds())
    for (const Tag& entry : *list) {
      const TagName* row = findTag(entry.bigEndianId());
      const std::string key = row ? row->description : repr(entry.id);
      listed.insert_or_assign(key, Listed{ifdName(*list), hex(getNr(entry.id, entry.endian)), entry.value});
    }
  return listed;
}

void Exif::display() const {
  for (const Ifd* list : ifds()) {
    std::cout << ifdName(*list) << '\n';
    for (const Tag& entry : *list) entry.display();
  }
}

Exif::iterator::iterator(Exif* block, bool at_end) : block_(block) {
  if (at_end) return;
  const auto lists = block->ifds();
  for (std::size_t i = 0; i < lists.size(); ++i) sizes_[i] = lists[i]->size();
  list_ = 0;
  settle();
}

// A list shortened since the walk began ends at its new end, so no entry is read past it.
void Exif::iterator::settle() {
  while (list_ < 4 && at_ >= std::min(sizes_[list_], block_->ifds()[list_]->size())) {
    ++list_;
    at_ = 0;
  }
}

Exif::iterator& Exif::iterator::operator++() {
  ++at_;
  settle();
  return *this;
}

}  // namespace jpegmeta
