// libFuzzer target for the EXIF block: the input is an APP1 payload. A block that parses
// and rebuilds must parse again with the same entries, and rebuild to the same bytes; no
// getter may fail on it. With its description changed, it must rebuild to a block that
// reads back with the new description and every other entry as it was.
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
  // The tail is every byte from IFD1 on, and a rewrite in place appends behind it.
  if (b.ifd1.size() < a.ifd1.size()) fail("the tail lost bytes");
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
  std::optional<Exif> first;
  try {
    first.emplace(Bytes(reinterpret_cast<const char*>(data), size));
  } catch (const jpegmeta::Error&) {
    return 0;  // a pointer that holds no offset
  }
  read_everything(*first);
  Bytes built;
  try {
    built = first->binary();
  } catch (const jpegmeta::ValueError&) {
    return 0;
  }
  std::optional<Exif> second;
  try {
    second.emplace(built);
  } catch (const jpegmeta::Error&) {
    fail("a rebuilt block does not parse");
  }
  expect_same(*first, *second);
  if (second->binary() != built) fail("a rebuilt block rebuilds to other bytes");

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
  return 0;
}
