#include "jpegmeta/exif.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "jpegmeta/block_bytes.h"
#include "jpegmeta/exif_tags.h"

namespace jpegmeta {
namespace {

using detail::clip;
using detail::hex;

bool is_pointer(std::uint16_t number) {
  return number == pointer::EXIF || number == pointer::GPS || number == pointer::INTEROP;
}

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

Exif::Exif(const std::optional<Bytes>& value) {
  if (!value) throw Error("EXIF must not be empty");
  const Bytes& payload = *value;
  tiff = payload.size() > 6 ? payload.substr(6) : Bytes();
  endian = Bytes(clip(payload, 6, 2));
  if (exif::DEBUG) std::cout << "endian " << endian << '\n';
  // Legitimate blocks copy each value once per reading of its directory, and a directory is
  // read at most four times; more is a block whose entries share their value bytes.
  valueBudget_ = 4 * static_cast<std::uint64_t>(tiff.size());
  std::vector<Link> links{
      {pointer::EXIF, std::nullopt, &exif, {{pointer::INTEROP, std::nullopt, &interop, {}}}},
      {pointer::GPS, std::nullopt, &gps, {}},
  };
  parse_ifd(getNr(clip(payload, 10, 4), endian), ifd0, std::move(links));
}

Exif::Exif(const Exif& other)
    : endian(other.endian),
      tiff(other.tiff),
      ifd0(other.ifd0),
      exif(other.exif),
      gps(other.gps),
      interop(other.interop),
      ifd1(other.ifd1),
      ifd1Offset_(other.ifd1Offset_) {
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
      ifd1Offset_(other.ifd1Offset_) {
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
  const std::uint64_t entries = ifdOffset + 2;  // ifdOffset is below 2^32
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::string_view bytes = clip(tiff, entries + 12 * i, 12);
    if (bytes.empty() && !exif::DEBUG) break;  // the data has ended: no later entry can be built
    std::optional<Tag> tag;
    try {
      tag.emplace(bytes, *this);
    } catch (const Error& e) {
      if (exif::DEBUG) std::cout << "Can't create tag " << e.what() << '\n';
      continue;
    }
    if (tag->len > 4) {
      if (tag->valueFlat.size() > valueBudget_) {
        if (exif::DEBUG) std::cout << "Can't create tag " << tag->niceID() << ": its value repeats earlier values\n";
        continue;
      }
      valueBudget_ -= tag->valueFlat.size();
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
  const Bytes mark = written_mark(endian);
  Bytes out = mark + setNr(42, 2, mark) + setNr(8, 4, mark);

  // Where the last pointer entry for each linked directory stands, in the directory that
  // its link is read from; only those lead a reader to the directory.
  std::optional<std::uint64_t> exif_field, gps_field, interop_field;
  const std::array<std::optional<std::uint64_t>*, 4> field_for{nullptr, &exif_field, &gps_field, &interop_field};
  const std::array<const char*, 4> names{"IFD0", "EXIF", "GPS", "INTEROPERABILITY"};
  std::uint64_t next_field = 0;  // IFD0's next-directory offset

  const auto lists = ifds();
  for (std::size_t d = 0; d < lists.size(); ++d) {
    const Ifd& list = *lists[d];
    const std::uint64_t position = out.size();
    if (d > 0 && !list.empty()) {
      if (!*field_for[d])
        throw ValueError(std::string("the ") + names[d] + " directory has entries but no pointer entry leads to it");
      put(out, **field_for[d], setNr(position, 4, mark));
    }
    out += setNr(list.size(), 2, mark);
    std::uint64_t value_at = position + 2 + 12 * static_cast<std::uint64_t>(list.size()) + (d == 0 ? 4 : 0);
    Bytes values;
    for (const Tag& tag : list) {
      out += tag.id;
      const std::uint16_t number = tag.number();
      if (is_pointer(number)) {
        // Written as the one LONG offset every reader expects, whatever was held.
        out += setNr(type::LONG, 2, mark) + setNr(1, 4, mark);
        if (d == 0 && number == pointer::EXIF) exif_field = out.size();
        if (d == 0 && number == pointer::GPS) gps_field = out.size();
        if (d == 1 && number == pointer::INTEROP) interop_field = out.size();
        out += Bytes(4, '\0');
        continue;
      }
      out += setNr(tag.type, 2, mark) + setNr(tag.count, 4, mark);
      if (tag.valueFlat.size() <= 4) {
        out += tag.valueFlat + Bytes(4 - tag.valueFlat.size(), '\0');
      } else {
        out += setNr(value_at, 4, mark);
        value_at += tag.valueFlat.size();
        values += tag.valueFlat;
      }
    }
    if (d == 0) {
      next_field = out.size();
      out += Bytes(4, '\0');
    }
    out += values;
  }

  if (!ifd1.empty()) {
    const std::uint64_t position = out.size();
    put(out, next_field, setNr(position, 4, mark));
    out += moved_tail(ifd1, ifd1Offset_, position, mark);
  }
  return Bytes("Exif\0\0", 6) + out;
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
