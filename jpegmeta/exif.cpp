/*
 * Parses an EXIF payload into the four directory lists: the constructor takes the TIFF data from
 * offset 6 and the IFD0 offset from offset 10, and parse_ifd reads each directory, then recurses
 * along a tree of links that pointer entries fill in. While the constructor runs, reading_ points
 * at a Layout that records where every directory and entry lay; the finished layout is kept in a
 * shared_ptr that copies share. Copying and moving rebuild the fields and then call adopt, so
 * every tag's parent names its new block. get and getEntries share one walk that matches ids in
 * the block's stored byte order.
 */
#include "jpegmeta/exif.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>

#include "jpegmeta/block_bytes.h"
#include "jpegmeta/exif_layout.h"
#include "jpegmeta/exif_tags.h"

namespace jpegmeta {
namespace {

using detail::clip;
using detail::hex;

}  // namespace

TagId::TagId(std::string_view bytes) : id_(bytes) {
  if (bytes.size() != 2) throw ValueError("a tag id is 2 bytes, not " + repr(bytes));
}

Exif::Exif(const std::optional<Bytes>& value) {
  if (!value) throw Error("EXIF must not be empty");
  const Bytes& payload = *value;
  // A payload of six bytes or fewer leaves the TIFF data empty, which skips the byte-order check
  // below and yields a block without entries.
  tiff = payload.size() > 6 ? payload.substr(6) : Bytes();
  endian = Bytes(clip(payload, 6, 2));
  if (!tiff.empty() && endian != "II" && endian != "MM")
    throw ValueError("a TIFF header begins with 'II' or 'MM', not " + repr(endian));
  if (exif::DEBUG) std::cout << "endian " << endian << '\n';
  // Legitimate blocks copy each value once per reading of its directory, and a directory is
  // read at most four times; more is a block whose entries share their value bytes.
  valueBudget_ = 4 * static_cast<std::uint64_t>(tiff.size());
  // INTEROP is only looked for among the EXIF directory's entries; EXIF and GPS only among IFD0's.
  std::vector<Link> links{
      {pointer::EXIF, std::nullopt, &exif, {{pointer::INTEROP, std::nullopt, &interop, {}}}},
      {pointer::GPS, std::nullopt, &gps, {}},
  };
  // The counter is atomic, so blocks constructed on different threads still give their layouts
  // distinct serials.
  static std::atomic<std::uint64_t> serials{0};
  auto layout = std::make_shared<Layout>(++serials, tiff, endian);
  // reading_ is cleared right after the parse, so later calls of parse_ifd record nothing into the
  // layout.
  reading_ = layout.get();
  parse_ifd(getNr(clip(payload, 10, 4), endian), ifd0, std::move(links));
  reading_ = nullptr;
  // tailAt_ is only known once IFD0 has been read, so it is copied into the layout after the
  // parse.
  layout->tailAt = tailAt_;
  layout_ = std::move(layout);
}

Exif::Exif(const Exif& other)
    : endian(other.endian),
      tiff(other.tiff),
      ifd0(other.ifd0),
      exif(other.exif),
      gps(other.gps),
      interop(other.interop),
      ifd1(other.ifd1),
      tailAt_(other.tailAt_),
      layout_(other.layout_) {
  // The copied tags still name other as their parent until adopt points them here; the layout
  // stays shared with other.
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
      tailAt_(other.tailAt_),
      layout_(std::move(other.layout_)) {
  adopt();
}

Exif& Exif::operator=(const Exif& other) {
  if (this != &other) {
    // Building the full copy first leaves this block untouched if copying throws.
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
  tailAt_ = other.tailAt_;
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
  // An offset at or past the end of the data gives a count of 0, so nothing is read.
  const std::uint64_t n = ifdOffset < tiff.size() ? getNr(clip(tiff, ifdOffset, 2), endian) : 0;
  if (exif::DEBUG) std::cout << ifdName(context) << " nr tags " << n << '\n';
  const auto lists = ifds();
  // list is 4 when context is none of the four lists; nothing is then recorded for it.
  const auto list = static_cast<std::size_t>(std::ranges::find(lists, &context) - lists.begin());
  // Only a directory that the data holds whole is mapped; a rebuild writes the others anew.
  const bool mapped = reading_ && list < lists.size() && ifdOffset < tiff.size() &&
                      ifdOffset + 2 + 12 * n + (list == 0 ? 4 : 0) <= tiff.size() && !reading_->directories[list];
  if (mapped) reading_->mapDirectory(list, ifdOffset, n);
  const std::uint64_t entries = ifdOffset + 2;  // ifdOffset is below 2^32
  // Room for the entries that the data holds, so that the list is never moved while it fills.
  const std::uint64_t there = entries < tiff.size() ? (tiff.size() - entries + 11) / 12 : 0;
  context.reserve(context.size() + static_cast<std::size_t>(std::min(n, there)));
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t record = entries + 12 * i;
    const std::string_view bytes = clip(tiff, record, 12);
    if (bytes.empty() && !exif::DEBUG) break;  // the data has ended: no later entry can be built
    // An unsupported type is left out here unless its failure is to be printed: a block of
    // noise holds thousands of them, and building the message of each costs more than the rest.
    // The map keeps it, so that a rebuild keeps it too.
    if (!exif::DEBUG && itemSize(getNr(clip(bytes, 2, 2), endian)) == 0) {
      if (mapped) reading_->passOver(list, i, record);
      continue;
    }
    std::optional<Tag> tag;
    try {
      tag.emplace(bytes, *this, &valueBudget_);
    } catch (const ValueError& e) {
      if (exif::DEBUG) std::cout << "Can't create tag " << e.what() << '\n';
      if (mapped) reading_->passOver(list, i, record);
      continue;
    }
    // Every entry of one of the four lists is recorded, whether or not its directory could be
    // mapped.
    if (reading_ && list < lists.size()) reading_->readEntry(list, record, *tag, mapped);
    context.push_back(std::move(*tag));
    const Tag& built = context.back();
    for (Link& link : next) {
      if (link.pointer != built.number()) continue;
      // A pointer entry that does not hold a single number ends the whole parse with a ValueError;
      // if the same pointer appears twice, the later offset wins.
      if (!built.value.isNumber())
        throw ValueError("the pointer " + built.niceID() + " does not hold one offset: " + repr(built.value));
      link.offset = static_cast<std::uint64_t>(built.value.number());
    }
  }

  if (&context == &ifd0) {
    // The four bytes after the last entry name the next directory; anything but zero makes the
    // tail run from there to the end of the data.
    const std::string_view link = clip(tiff, entries + 12 * n, 4);
    if (link != std::string_view("\0\0\0\0", 4)) {
      tailAt_ = getNr(link, endian);
      ifd1 = Bytes(clip(tiff, *tailAt_, tiff.size()));
    }
  }

  // Links are followed only once the whole directory is read; a pointer that never appeared leaves
  // its offset empty, and an offset of 0 is not followed.
  for (Link& link : next)
    if (link.offset && *link.offset != 0) parse_ifd(*link.offset, *link.context, std::move(link.next));
}

bool Exif::set(const TagId& tag, const Value& value, Ifd& targetIfd, std::uint64_t type_) {
  // The id's bytes are big-endian, so they are read as "MM".
  const Bytes& id = tag.bigEndian();
  const std::uint64_t wanted = getNr(id);
  // All four lists are searched, not only targetIfd: the first match in walk order is changed in
  // place.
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
  const std::vector<TagId>& asked = tags.ids();
  // Ids as the block stores them: every getter walks every entry.
  const bool reversed = block.endian == "II";
  auto is_asked = [&](const Bytes& id) {
    return id.size() == 2 && std::ranges::any_of(asked, [&](const TagId& a) {
             const Bytes& big = a.bigEndian();
             return reversed ? id[0] == big[1] && id[1] == big[0] : id[0] == big[0] && id[1] == big[1];
           });
  };
  std::size_t results = 0;
  for (auto* list : block.ifds())
    for (auto& entry : *list) {
      // The walk stops as soon as it has found as many entries as ids were asked for.
      if (results == asked.size()) return;
      if (is_asked(entry.id)) {
        found(entry);
        ++results;
      }
    }
}

Value Exif::get(const TagIds& tags, bool parse_value) const {
  std::vector<Value> results;
  walk(*this, tags, [&](const Tag& entry) { results.push_back(entry.getValue(parse_value)); });
  // No match gives an empty Value, one match that value itself, and more a list in walk order.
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
      // The id is shown in hex as read in the entry's own byte order.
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
  // An end iterator keeps list_ at 4 and at_ at 0, the state a finished walk reaches, so the two
  // compare equal.
  if (at_end) return;
  const auto lists = block->ifds();
  for (std::size_t i = 0; i < lists.size(); ++i) sizes_[i] = lists[i]->size();
  list_ = 0;
  // settle skips lists that are empty at the start, so the first entry read is a real one.
  settle();
}

// A list shortened since the walk began ends at its new end, so no entry is read past it.
void Exif::iterator::settle() {
  // Sizes taken when the walk began bound every list, so an entry appended later is never reached;
  // list_ reaching 4 means the end.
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
