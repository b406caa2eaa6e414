// EXIF blocks: parsing, the exact rebuild, lookups and changes, listings, bad input.
#include "jpegmeta/exif.h"

#include <gtest/gtest.h>

#include "tests/jpegmeta/exif_fixtures.h"

using namespace exif_test;

namespace {

Bytes nr(std::uint64_t n, int width, const Bytes& mark) { return jpegmeta::setNr(n, width, mark); }

Bytes entry(const Bytes& mark, std::uint16_t tag, std::uint16_t type, std::uint32_t count, const Bytes& field) {
  return nr(tag, 2, mark) + nr(type, 2, mark) + nr(count, 4, mark) + field + Bytes(4 - field.size(), '\0');
}

Bytes offset(const Bytes& mark, std::uint32_t at) { return nr(at, 4, mark); }

Value pair(std::int64_t n, std::int64_t d) { return Value::pair(n, d); }
Value pairs(std::vector<Value> v) { return Value::list(std::move(v)); }

// "Exif\0\0", the header with IFD0 at `ifd0`, then `body` from TIFF offset 8 on.
Bytes payload(const Bytes& mark, const Bytes& body, std::uint32_t ifd0 = 8) {
  return "Exif\0\0"s + mark + nr(42, 2, mark) + nr(ifd0, 4, mark) + body;
}

// A directory: count, entries, and (for IFD0) the next-directory offset.
Bytes directory(const Bytes& mark, const std::vector<Bytes>& entries, std::optional<std::uint32_t> next) {
  Bytes d = nr(entries.size(), 2, mark);
  for (const Bytes& e : entries) d += e;
  if (next) d += offset(mark, *next);
  return d;
}

// --- exact rebuilds ---

struct RebuildCase {
  std::string name;
  std::function<Exif()> block;
  Bytes expected;
};

std::vector<RebuildCase> rebuild_cases() {
  const Bytes date = "2024:01:02 03:04:05";
  return {
      {"four empty lists", [] { return Exif(Bytes()); },
       "Exif\0\0MM\0\x2A\0\0\0\x08"s + "\0\0\0\0\0\0"s + "\0\0\0\0\0\0"s},
      {"II text in IFD0",
       [] {
         Exif b = parent_block("II");
         b.set(270, "Hello", b.ifd0, 2);
         return b;
       },
       "Exif\0\0II\x2A\0\x08\0\0\0"s + "\x01\0"s + "\x0E\x01\x02\0\x06\0\0\0\x1A\0\0\0"s + "\0\0\0\0"s + "Hello\0"s +
           "\0\0\0\0\0\0"s},
      {"MM date in EXIF",
       [date] {
         Exif b = parent_block("MM");
         b.set(0x8769, 0, b.ifd0, 4);
         b.set(0x9003, date, b.exif, 2);
         return b;
       },
       "Exif\0\0MM\0\x2A\0\0\0\x08"s + "\0\x01"s + "\x87\x69\0\x04\0\0\0\x01\0\0\0\x1A"s + "\0\0\0\0"s + "\0\x01"s +
           "\x90\x03\0\x02\0\0\0\x14\0\0\0\x28"s + date + "\0"s + "\0\0"s + "\0\0"s},
      {"MM pointer to an empty EXIF list",
       [] {
         Exif b = parent_block("MM");
         b.set(0x8769, 77, b.ifd0, 4);
         return b;
       },
       "Exif\0\0MM\0\x2A\0\0\0\x08"s + "\0\x01"s + "\x87\x69\0\x04\0\0\0\x01\0\0\0\0"s + "\0\0\0\0"s + "\0\0\0\0\0\0"s},
  };
}

TEST(ExifBlock, RebuildsByteForByte) {
  for (const RebuildCase& c : rebuild_cases()) {
    SCOPED_TRACE(c.name);
    const Exif block = c.block();
    const Bytes built = block.binary();
    EXPECT_EQ(jpegmeta::repr(built), jpegmeta::repr(c.expected));
    EXPECT_EQ(block.binary(), built);  // binary leaves the block as it was
  }
  EXPECT_EQ(rebuild_cases()[0].expected.size(), 26u);
  EXPECT_EQ(rebuild_cases()[1].expected.size(), 44u);
  EXPECT_EQ(rebuild_cases()[2].expected.size(), 70u);
}

TEST(ExifBlock, PointerToAnEmptyListLeadsNowhereWhenReadBack) {
  const Exif back(rebuild_cases()[3].expected);
  EXPECT_EQ(back.ifd0.size(), 1u);
  EXPECT_TRUE(back.exif.empty());
  EXPECT_EQ(back.get(0x8769), Value(0));
}

TEST(ExifBlock, RefusesADirectoryNoPointerLeadsTo) {
  Exif no_pointer = parent_block("MM");
  no_pointer.set(0x9003, "2024:01:02 03:04:05", no_pointer.exif, 2);
  EXPECT_THROW(no_pointer.binary(), jpegmeta::ValueError);

  // A reader follows the GPS pointer only from IFD0: one in the EXIF list would lose the GPS
  // directory on the next read.
  Exif misplaced = parent_block("II");
  misplaced.set(0x8769, 0, misplaced.ifd0, 4);
  misplaced.set(0x8825, 0, misplaced.exif, 4);
  misplaced.set(0x0002, pairs({pair(51, 1), pair(30, 1)}), misplaced.gps, 5);
  EXPECT_THROW(misplaced.binary(), jpegmeta::ValueError);
  misplaced.set(0x8825, 0, misplaced.ifd0, 4);  // changes the one in EXIF
  EXPECT_THROW(misplaced.binary(), jpegmeta::ValueError);
  misplaced.ifd0.push_back(jpegmeta::FirstTag("\x88\x25", 0, 4, misplaced));
  const Exif back(misplaced.binary());
  EXPECT_EQ(back.gps.size(), 1u);

  Exif no_interop_pointer = parent_block("MM");
  no_interop_pointer.set(0x8769, 0, no_interop_pointer.ifd0, 4);
  no_interop_pointer.set(0x0001, "R98", no_interop_pointer.interop, 2);
  no_interop_pointer.set(0xA005, 0, no_interop_pointer.ifd0, 4);  // not where a reader looks
  EXPECT_THROW(no_interop_pointer.binary(), jpegmeta::ValueError);
}

// --- round trips ---

Exif rich(const Bytes& mark) {
  Exif b = parent_block(mark);
  b.set(271, "Canon", b.ifd0, 2);
  b.set(272, "EOS", b.ifd0, 2);
  b.set(282, pairs({pair(72, 1)}), b.ifd0, 5);
  b.set(296, 2, b.ifd0, 3);
  b.set(0x0111, Value::list({10, 20, 30}), b.ifd0, 4);
  b.set(0x8769, 0, b.ifd0, 4);
  b.set(0x8825, 0, b.ifd0, 4);
  b.set(0x829A, pairs({pair(1, 60)}), b.exif, 5);
  b.set(0x9003, "2024:01:02 03:04:05", b.exif, 2);
  b.set(0x9209, 1, b.exif, 3);
  b.set(0x9286, "ASCII\0\0\0hi"s, b.exif, 7);
  b.set(0x9204, "\xFF\xFF\xFF\xFE\0\0\0\x03"s, b.exif, 10);
  b.set(0xA005, 0, b.exif, 4);
  b.set(0x0000, "\x02\x02\0\0"s, b.gps, 1);
  b.set(0x0004, pairs({pair(13, 1), pair(24, 1), pair(3000, 100)}), b.gps, 5);
  b.set(0x0001, "R98", b.interop, 2);
  b.set(0x0002, "0100", b.interop, 7);
  return b;
}

TEST(ExifBlock, ParseRebuildParseKeepsEveryEntryInBothOrders) {
  for (const Bytes mark : {"MM", "II"}) {
    SCOPED_TRACE(mark);
    const Exif first = rich(mark);
    const Bytes built = first.binary();
    const Exif second(built);
    EXPECT_EQ(second.endian, mark);
    expect_same_block(first, second, false);
    expect_same_block(second, Exif(second.binary()));
    EXPECT_EQ(second.ifd0.size(), 7u);
    EXPECT_EQ(second.exif.size(), 6u);
    EXPECT_EQ(second.gps.size(), 2u);
    EXPECT_EQ(second.interop.size(), 2u);
    EXPECT_EQ(second.get(0x9286), Value("ASCII\0\0\0hi"s));
    EXPECT_EQ(second.get(0x0004), pairs({pair(13, 1), pair(24, 1), pair(3000, 100)}));
    EXPECT_TRUE(second.ifd1.empty());
    EXPECT_EQ(second.binary(), built);
  }
}

// IFD0 with its value behind ten unused bytes, then IFD1 with a resolution out of line and
// a thumbnail: the rebuilt block is shorter, so the tail moves.
Bytes payload_with_thumbnail(const Bytes& mark, const Bytes& thumbnail) {
  const std::uint32_t ifd0 = 8, make = ifd0 + 2 + 12 + 4, ifd1 = make + 6 + 10;
  const std::uint32_t resolution = ifd1 + 2 + 4 * 12 + 4, thumb = resolution + 8;
  return payload(
      mark,
      directory(mark, {entry(mark, 271, 2, 6, offset(mark, make))}, ifd1) + "Canon\0"s + Bytes(10, '\x55') +
          directory(mark,
                    {entry(mark, 0x0103, 3, 1, nr(6, 2, mark)), entry(mark, 0x011A, 5, 1, offset(mark, resolution)),
                     entry(mark, 0x0201, 4, 1, offset(mark, thumb)),
                     entry(mark, 0x0202, 4, 1, offset(mark, thumbnail.size()))},
                    0) +
          nr(180, 4, mark) + nr(1, 4, mark) + thumbnail);
}

TEST(ExifBlock, TheTailKeepsItsThumbnailAtItsNewPlace) {
  const Bytes thumbnail = "\xFF\xD8 a small picture \xFF\xD9"s;
  for (const Bytes mark : {"MM", "II"}) {
    SCOPED_TRACE(mark);
    const Exif first(payload_with_thumbnail(mark, thumbnail));
    ASSERT_EQ(first.ifd0.size(), 1u);
    ASSERT_EQ(first.ifd1.size(), 2u + 4 * 12 + 4 + 8 + thumbnail.size());
    const Exif second(first.binary());
    EXPECT_EQ(second.ifd1.size(), first.ifd1.size());
    expect_same_block(first, second);

    // Read IFD1 of the rebuilt block as any reader would.
    const Bytes& tiff = second.tiff;
    const std::uint64_t at = tiff.size() - second.ifd1.size();
    EXPECT_EQ(jpegmeta::getNr(tiff.substr(at - 6 - 6 - 4, 4), mark), at);  // IFD0's next-directory offset
    auto field = [&](int i) { return jpegmeta::getNr(tiff.substr(at + 2 + 12 * i + 8, 4), mark); };
    EXPECT_EQ(tiff.substr(field(1), 8), nr(180, 4, mark) + nr(1, 4, mark));
    EXPECT_EQ(tiff.substr(field(2), field(3)), thumbnail);
    EXPECT_EQ(Exif(second.binary()).binary(), second.binary());
  }
}

TEST(ExifBlock, TailOfABlockWithoutIfd1IsEmptyAndItsOffsetZero) {
  const Exif block(payload("MM", directory("MM", {entry("MM", 270, 2, 4, "abc\0"s)}, 0)));
  EXPECT_TRUE(block.ifd1.empty());
  EXPECT_EQ(block.binary().substr(6 + 8 + 2 + 12, 4), "\0\0\0\0"s);
}

// --- lookups and changes ---

TEST(ExifBlock, GetFollowsWalkOrderAndTheBlocksByteOrder) {
  Exif b = parent_block("II");
  b.set(0x8769, 0, b.ifd0, 4);
  b.set(272, "model", b.ifd0, 2);
  b.set(271, "make", b.ifd0, 2);
  b.set(0x1001, 640, b.ifd0, 4);
  b.set(270, "in IFD0", b.ifd0, 2);
  b.exif.push_back(jpegmeta::FirstTag("\x01\x0E", "in EXIF", 2, b));
  b.set(0x9209, 1, b.exif, 3);

  EXPECT_EQ(b.ifd0[3].id, "\x01\x10"s);  // 0x1001 held in II order
  EXPECT_EQ(b.get(0x1001), Value(640));
  Exif only = parent_block("II");
  only.set(0x1001, 640, only.ifd0, 4);
  EXPECT_EQ(only.get(0x0110), Value());  // the same two bytes, another tag
  EXPECT_EQ(b.get(270), Value("in IFD0"));
  EXPECT_EQ(b.get("\x01\x0E"), Value("in IFD0"));
  EXPECT_EQ(b.get(0x3010E), Value("in IFD0"));  // low 16 bits
  EXPECT_EQ(b.get({271, 272}), Value::list({"model", "make"}));
  EXPECT_EQ(b.get({270, 270}), Value::list({"in IFD0", "in EXIF"}));
  // Each entry with an asked id counts, so a second 270 fills the place of the missing id.
  EXPECT_EQ(b.get({270, 0x9999}), Value::list({"in IFD0", "in EXIF"}));
  EXPECT_EQ(b.get({0x9999, 271}), Value("make"));
  EXPECT_EQ(b.get(0x9209), Value("fired"));
  EXPECT_EQ(b.get(0x9209, false), Value(1));
  EXPECT_THROW(b.get("\x01\x0E\x00"s), jpegmeta::ValueError);

  const std::vector<jpegmeta::Tag*> found = b.getEntries(0x9209);
  ASSERT_EQ(found.size(), 1u);
  found[0]->setValue(0);
  EXPECT_EQ(b.get(0x9209), Value("did't fire"));
}

TEST(ExifBlock, SetChangesTheFirstEntryWhereverItIs) {
  Exif b = parent_block("MM");
  EXPECT_FALSE(b.set(37510, "ASCII\0\0\0one"s, b.ifd0, 7));
  EXPECT_TRUE(b.set(37510, "ASCII\0\0\0two"s, b.exif, 2));
  ASSERT_EQ(b.ifd0.size(), 1u);
  EXPECT_TRUE(b.exif.empty());
  EXPECT_EQ(b.ifd0[0].type, 7u);
  EXPECT_EQ(b.get(37510), Value("ASCII\0\0\0two"s));

  EXPECT_FALSE(b.set(271, "make", b.ifd0, 2));
  EXPECT_EQ(b.ifd0.back().number(), 271);
  EXPECT_THROW(b.set(272, 1, b.ifd0, 11), jpegmeta::ValueError);
  EXPECT_EQ(b.ifd0.size(), 2u);
}

TEST(ExifBlock, DictKeysByDescriptionAndTheLaterEntryWins) {
  Exif b = parent_block("II");
  b.set(0x8769, 0, b.ifd0, 4);
  b.set(270, "first", b.ifd0, 2);
  b.set(0x0112, 1, b.ifd0, 3);
  b.exif.push_back(jpegmeta::FirstTag("\x01\x0E", "second", 2, b));
  b.set(0x9209, 1, b.exif, 3);
  const auto listed = b.dict();
  EXPECT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed.at("image description"), (Exif::Listed{"EXIF", "0x10e", "second"}));
  EXPECT_EQ(listed.at("'\\x12\\x01'"), (Exif::Listed{"IFD0", "0x112", 1}));
  EXPECT_EQ(listed.at("Flash"), (Exif::Listed{"EXIF", "0x9209", 1}));
  EXPECT_EQ(listed.at("Exif IFD Pointer"), (Exif::Listed{"IFD0", "0x8769", 0}));
}

TEST(ExifBlock, DisplayListsEveryDirectory) {
  Exif b = parent_block("MM");
  b.set(270, "hi", b.ifd0, 2);
  b.set(0x8825, 0, b.ifd0, 4);
  b.set(0x0000, "\x02\x02\0\0"s, b.gps, 1);
  CoutCapture out;
  b.display();
  EXPECT_EQ(out.lines(), (std::vector<std::string>{
                             "IFD0",
                             "(0x10e - image description), type: 2, count:4, value:'hi'",
                             "(0x8825 - GPS IFD Pointer), type: 4, count:1, value:0",
                             "EXIF",
                             "GPS",
                             "(0x0), type: 1, count:4, value:'\\x02\\x02\\x00\\x00'",
                             "INTEROPERABILITY",
                         }));
}

TEST(ExifBlock, IterationWalksTheListsAsTheyWereWhenItBegan) {
  Exif b = rich("MM");
  std::vector<std::uint16_t> seen;
  for (jpegmeta::Tag& t : b) {
    seen.push_back(t.number());
    if (seen.size() == 1) b.set(0x0003, "E", b.gps, 2);  // appended while walking
  }
  std::vector<std::uint16_t> expected;
  for (auto* list : b.ifds())
    for (const auto& t : *list) expected.push_back(t.number());
  expected.erase(expected.begin() + 7 + 6 + 2);  // the new GPS entry
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(std::distance(b.begin(), b.end()), 18);
}

// A list shortened while it is walked ends at its new end; the walk never reads past it.
TEST(ExifBlock, IterationStopsAtTheEndOfAListShortenedOnTheWay) {
  Exif b = rich("II");
  const std::uint16_t first_gps = b.gps.front().number();
  std::vector<std::uint16_t> seen;
  for (jpegmeta::Tag& t : b) {
    seen.push_back(t.number());
    if (seen.size() == 1) b.ifd0.erase(b.ifd0.begin() + 1, b.ifd0.end());
    if (t.number() == first_gps) b.gps.clear();
  }
  std::vector<std::uint16_t> expected{b.ifd0.front().number()};
  for (const auto& t : b.exif) expected.push_back(t.number());
  expected.push_back(first_gps);
  for (const auto& t : b.interop) expected.push_back(t.number());
  EXPECT_EQ(seen, expected);
}

TEST(ExifBlock, ListsAreNamedByIdentity) {
  const Exif b(Bytes{});
  EXPECT_EQ(b.ifdName(b.ifd0), "IFD0");
  EXPECT_EQ(b.ifdName(b.exif), "EXIF");
  EXPECT_EQ(b.ifdName(b.gps), "GPS");
  EXPECT_EQ(b.ifdName(b.interop), "INTEROPERABILITY");
  const Exif::Ifd other;
  EXPECT_EQ(b.ifdName(other), "");
  // A copy names its own lists, and its entries know their own block.
  Exif copy = rich("II");
  const Exif moved = std::move(copy);
  EXPECT_EQ(moved.ifdName(moved.gps), "GPS");
  for (const auto* list : moved.ifds())
    for (const auto& t : *list) EXPECT_EQ(t.parent, &moved);
}

// --- payloads as read ---

struct ParseCase {
  std::string name;
  Bytes payload;
  std::vector<std::size_t> sizes;  // ifd0, exif, gps, interop
  std::optional<Bytes> tail;       // nullopt: not checked
};

std::vector<ParseCase> parse_cases() {
  const Bytes m = "MM";
  const Bytes text = entry(m, 270, 2, 4, "abc\0"s);
  const Bytes make = entry(m, 271, 2, 4, "xyz\0"s);
  const Bytes ptr_exif = [&](std::uint32_t at) { return entry(m, 0x8769, 4, 1, offset(m, at)); }(0);
  auto pointer_to = [&](std::uint16_t tag, std::uint32_t at) { return entry(m, tag, 4, 1, offset(m, at)); };
  const Bytes tiff_after_header = directory(m, {text}, 0);
  const Bytes exif_dir = directory(m, {make}, std::nullopt);
  return {
      {"empty payload", "", {0, 0, 0, 0}, ""},
      {"header alone", "Exif\0\0MM"s, {0, 0, 0, 0}, "MM"},
      {"types 11 and 12 are left out",
       payload(m, directory(
                      m, {entry(m, 0x9201, 11, 1, "\0\0\0\0"s), text, entry(m, 0x9202, 12, 1, offset(m, 8)), make}, 0)),
       {2, 0, 0, 0},
       ""},
      {"IFD0 past the end: the whole TIFF data is the tail",
       payload(m, "", 900),
       {0, 0, 0, 0},
       "MM\0\x2A\0\0\x03\x84"s},
      {"IFD0 offset at the very end", payload(m, "", 8), {0, 0, 0, 0}, "MM\0\x2A\0\0\0\x08"s},
      {"next offset cut to two bytes",
       payload(m, nr(1, 2, m) + text + "\0\x08"s),
       {1, 0, 0, 0},
       nr(1, 2, m) + text + "\0\x08"s},
      {"next offset of two zero bytes is offset 0",
       payload(m, nr(1, 2, m) + text + "\0\0"s),
       {1, 0, 0, 0},
       "MM\0\x2A\0\0\0\x08"s + nr(1, 2, m) + text + "\0\0"s},
      {"a pointer of 0 leads nowhere", payload(m, directory(m, {ptr_exif, text}, 0)), {2, 0, 0, 0}, ""},
      {"the later of two pointers counts",
       payload(m, directory(m, {pointer_to(0x8769, 500), pointer_to(0x8769, 8 + 2 + 24 + 4)}, 0) + exif_dir),
       {2, 1, 0, 0},
       ""},
      {"a pointer back to IFD0 reads it once more",
       payload(m, directory(m, {pointer_to(0x8769, 8), pointer_to(0x8825, 8), text}, 0)),
       {3, 3, 3, 0},
       ""},
      {"the interoperability pointer counts only in EXIF",
       payload(m, directory(m, {pointer_to(0xA005, 8), pointer_to(0x8769, 8)}, 0)),
       {2, 2, 0, 2},
       ""},
      {"a GPS pointer in EXIF is an ordinary entry",
       payload(m, directory(m, {pointer_to(0x8769, 8 + 2 + 12 + 4)}, 0) +
                      directory(m, {pointer_to(0x8825, 8 + 2 + 12 + 4)}, std::nullopt)),
       {1, 1, 0, 0},
       ""},
      {"65535 entries claimed, one there", payload(m, nr(65535, 2, m) + text), {1, 0, 0, 0}, std::nullopt},
      {"a RATIONAL claim of 32 GiB",
       payload(m, directory(m, {entry(m, 282, 5, 0xFFFFFFFF, offset(m, 22))}, 0)),
       {1, 0, 0, 0},
       ""},
  };
}

TEST(ExifBlock, ReadsWhatThePayloadHolds) {
  for (const ParseCase& c : parse_cases()) {
    SCOPED_TRACE(c.name);
    const Exif b(c.payload);
    const auto lists = b.ifds();
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(lists[i]->size(), c.sizes[i]) << b.ifdName(*lists[i]);
    if (c.tail) {
      EXPECT_EQ(jpegmeta::repr(b.ifd1), jpegmeta::repr(*c.tail));
    }
  }
  const Exif empty(Bytes{});
  EXPECT_EQ(empty.endian, "");
  const Exif claim(parse_cases().back().payload);
  EXPECT_EQ(claim.ifd0[0].count, 0u);
  EXPECT_EQ(claim.ifd0[0].value, Value::list());
}

TEST(ExifBlock, NoPayloadAtAllIsAPlainError) {
  try {
    const Exif b(std::nullopt);
    ADD_FAILURE() << "accepted";
  } catch (const jpegmeta::Error& e) {
    EXPECT_EQ(typeid(e), typeid(jpegmeta::Error));
    EXPECT_STREQ(e.what(), "EXIF must not be empty");
  }
}

TEST(ExifBlock, APointerThatHoldsNoNumberFails) {
  const Bytes m = "MM";
  EXPECT_THROW(Exif(payload(m, directory(m, {entry(m, 0x8769, 2, 4, "abc\0"s)}, 0))), jpegmeta::ValueError);
  EXPECT_THROW(Exif(payload(m, directory(m, {entry(m, 0x8825, 3, 2, "\0\x01\0\x02"s)}, 0))), jpegmeta::ValueError);
  // Not followed from GPS, so not read as a link there.
  EXPECT_NO_THROW(Exif(payload(m, directory(m, {entry(m, 0x8825, 4, 1, offset(m, 26))}, 0) +
                                      directory(m, {entry(m, 0x8769, 2, 4, "abc\0"s)}, std::nullopt))));
}

// Many entries that all point at one value would copy it once each.
TEST(ExifBlock, EntriesSharingOneValueCopyItBoundedly) {
  const Bytes m = "MM";
  const std::size_t n = 2000;
  const std::uint32_t value_at = 8 + 2 + 12 * n + 4;
  std::vector<Bytes> entries(n, entry(m, 0x927C, 7, 4000, offset(m, value_at)));
  const Bytes data = payload(m, directory(m, entries, 0) + Bytes(4000, 'v'));
  const Exif b(data);
  std::uint64_t copied = 0;
  for (const auto& t : b.ifd0) copied += t.valueFlat.size();
  EXPECT_LE(copied, 4 * b.tiff.size());
  EXPECT_GT(b.ifd0.size(), 4u);
  EXPECT_LT(b.ifd0.size(), n);
  expect_same_block(b, Exif(b.binary()));
}

TEST(ExifBlock, DebugDumpsTheBlockAsItIsRead) {
  const Bytes m = "MM";
  const Bytes bad = entry(m, 0x9201, 11, 1, "\0\0\0\0"s);
  const Bytes data = payload(m, directory(m, {bad, entry(m, 270, 2, 4, "abc\0"s)}, 0));
  CoutCapture out;
  jpegmeta::exif::DEBUG = true;
  const Exif b(data);
  jpegmeta::exif::DEBUG = false;
  EXPECT_EQ(out.lines(),
            (std::vector<std::string>{
                "endian MM",
                "IFD0 nr tags 2",
                jpegmeta::repr(bad),
                "Can't create tag Value type 11 is not supported for 0x9201 - Shutter Speed - " + jpegmeta::repr(bad),
                jpegmeta::repr(entry(m, 270, 2, 4, "abc\0"s)),
                "(0x10e - image description), type: 2, count:4, value:'abc'",
            }));
}

}  // namespace
