// libFuzzer target for the EXIF block: the input is an APP1 payload. A block that parses
// must rebuild, with nothing changed, to the same bytes; no getter may fail on it. With its
// description changed, it must rebuild to a block that reads back with the new description,
// every other entry as it was and, where it was edited in place, IFD1's entries and
// thumbnail as they were.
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

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "exif_fuzz: %s\n", what);
  std::abort();
}

bool is_pointer(const Tag& t) {
  const auto n = t.number();
  return n == jpegmeta::pointer::EXIF || n == jpegmeta::pointer::GPS || n == jpegmeta::pointer::INTEROP;
}

Bytes field(const Tag& t) {
  return t.valueFlat.size() < 4 ? t.valueFlat + Bytes(4 - t.valueFlat.size(), '\0') : t.valueFlat;
}

// Pointer entries are compared by id: the rebuild writes their offsets. The value of an entry
// numbered `given` is compared by its bytes alone: it holds what setValue was given.
void expect_same(const Exif& a, const Exif& b, std::optional<std::uint16_t> given = std::nullopt) {
  const auto la = a.ifds();
  const auto lb = b.ifds();
  for (std::size_t i = 0; i < la.size(); ++i) {
    if (la[i]->size() != lb[i]->size()) fail("a list changed its length");
    for (std::size_t k = 0; k < la[i]->size(); ++k) {
      const Tag& x = (*la[i])[k];
      const Tag& y = (*lb[i])[k];
      if (x.id != y.id) fail("an entry changed its id");
      if (is_pointer(x)) continue;
      if (x.type != y.type || x.count != y.count || x.len != y.len) fail("an entry changed its type or count");
      if (field(x) != field(y)) fail("an entry changed its value bytes");
      if (x.value != y.value && x.number() != given) fail("an entry changed its value");
    }
  }
}

// IFD1 as a reader sees it in TIFF data edited in place: each entry's twelve bytes and the
// bytes of its value and of the thumbnail, where they stood inside the data read and clear of
// the header, whose offset of IFD0 a rewrite may change. Nothing when the data would be laid
// out anew (a broken IFD0, or IFD1 over the header), or when IFD1 is cut short.
struct Ifd1 {
  std::vector<Bytes> seen;
  bool operator==(const Ifd1&) const = default;
};

std::optional<Ifd1> ifd1_of(std::string_view tiff, std::uint64_t within) {
  if (tiff.size() < 8 || (tiff.substr(0, 2) != "II" && tiff.substr(0, 2) != "MM")) return std::nullopt;
  const Bytes mark(tiff.substr(0, 2));
  auto number = [&](std::uint64_t at, std::uint64_t width) -> std::uint64_t {
    return at + width <= tiff.size() ? jpegmeta::getNr(tiff.substr(at, width), mark) : 0;
  };
  const std::uint64_t ifd0 = number(4, 4), n = number(ifd0, 2);
  if (ifd0 < 8 || ifd0 + 2 + 12 * n + 4 > tiff.size()) return std::nullopt;
  const std::uint64_t at = number(ifd0 + 2 + 12 * n, 4);
  if (at != 0 && at < 8) return std::nullopt;
  Ifd1 ifd1;
  if (at == 0) return ifd1;
  // A directory cut short by the end of the data takes whatever a rewrite appends.
  const std::uint64_t count = number(at, 2);
  if (at + 2 + 12 * count + 4 > tiff.size()) return std::nullopt;
  auto stretch = [&](std::uint64_t from, std::uint64_t size) {
    if (from >= 8 && from + size <= within) ifd1.seen.emplace_back(tiff.substr(from, size));
  };
  std::uint64_t thumbnail = 0, length = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t record = at + 2 + 12 * i;
    ifd1.seen.emplace_back(tiff.substr(record, 12));
    const std::uint64_t tag = number(record, 2), type = number(record + 2, 2), items = number(record + 4, 4);
    const auto size = jpegmeta::typeMap.find(type);
    if (size == jpegmeta::typeMap.end()) continue;
    if (size->second * items > 4) stretch(number(record + 8, 4), size->second * items);
    // The thumbnail's offset and length are each one LONG or SHORT in its field.
    const bool one = items == 1 && (type == jpegmeta::type::LONG || type == jpegmeta::type::SHORT);
    const std::uint64_t held = one ? number(record + 8, type == jpegmeta::type::SHORT ? 2 : 4) : 0;
    if (tag == 0x0201 && one) thumbnail = held;
    if (tag == 0x0202 && one) length = held;
  }
  if (thumbnail != 0) stretch(thumbnail, length);
  return ifd1;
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
  for (const auto* list : b.ifds())
    for (const Tag& t : *list) {
      (void)t.niceID();
      (void)jpegmeta::repr(t.getValue());
    }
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
    changed.setDescription("http://sfbay.craigslist.org/sfc/art/4412345678.html");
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
    if (before && ifd1_of(std::string_view(built).substr(6), tiff.size()) != before) fail("IFD1 changed");
  }
  return 0;
}
