// EXIF blocks: parsing, the exact rebuild, lookups and changes, listings, bad input.
#include "jpegmeta/exif.h"

#include <gtest/gtest.h>

#include "tests/jpegmeta/exif_fixtures.h"
#include "tests/jpegmeta/shared_value.h"

using namespace exif_test;

namespace {

Value pair(std::int64_t n, std::int64_t d) { return Value::pair(n, d); }
Value pairs(std::vector<Value> v) { return Value::list(std::move(v)); }

// --- exact rebuilds of blocks made from nothing ---

// A block of no payload, in the byte order asked: nothing read, so laid out anew.
Exif made(const Bytes& mark) {
  Exif b(Bytes{});
  b.endian = mark;
  return b;
}

struct RebuildCase {
  std::string name;
  std::function<Exif()> block;
  Bytes expected;
};

// Every directory ends with its next-directory offset, and every directory and value starts
// at an even offset.
std::vector<RebuildCase> rebuild_cases() {
  const Bytes date = "2024:01:02 03:04:05";
  const Bytes no_next = "\0\0\0\0"s;
  const Bytes empty_dir = "\0\0"s + no_next;
  return {
      {"four empty lists", [] { return Exif(Bytes()); },
       "Exif\0\0MM\0\x2A\0\0\0\x08"s + empty_dir + empty_dir + empty_dir + empty_dir},
      {"II text in IFD0",
       [] {
         Exif b = made("II");
         b.set(270, "Hello", b.ifd0, 2);
         return b;
       },
       "Exif\0\0II\x2A\0\x08\0\0\0"s + "\x01\0"s + "\x0E\x01\x02\0\x06\0\0\0\x1A\0\0\0"s + no_next + "Hello\0"s +
           empty_dir + empty_dir + empty_dir},
      {"MM date in EXIF",
       [date] {
         Exif b = made("MM");
         b.set(0x8769, 0, b.ifd0, 4);
         b.set(0x9003, date, b.exif, 2);
         return b;
       },
       "Exif\0\0MM\0\x2A\0\0\0\x08"s + "\0\x01"s + "\x87\x69\0\x04\0\0\0\x01\0\0\0\x1A"s + no_next + "\0\x01"s +
           "\x90\x03\0\x02\0\0\0\x14\0\0\0\x2C"s + no_next + date + "\0"s + empty_dir + empty_dir},
      {"odd values end with a fill byte",
       [] {
         Exif b = made("MM");
         b.set(270, "four", b.ifd0, 2);
         b.set(0x8769, 0, b.ifd0, 4);
         b.set(271, "Canon", b.ifd0, 2);
         b.set(0x9209, 1, b.exif, 3);
         return b;
       },
       "Exif\0\0MM\0\x2A\0\0\0\x08"s + "\0\x03"s + "\x01\x0E\0\x02\0\0\0\x05\0\0\0\x32"s +
           "\x01\x0F\0\x02\0\0\0\x06\0\0\0\x38"s + "\x87\x69\0\x04\0\0\0\x01\0\0\0\x3E"s + no_next + "four\0\0"s +
           "Canon\0"s + "\0\x01"s + "\x92\x09\0\x03\0\0\0\x01\0\x01\0\0"s + no_next + empty_dir + empty_dir},
      {"MM pointer to an empty EXIF list",
       [] {
         Exif b = made("MM");
         b.set(0x8769, 77, b.ifd0, 4);
         return b;
       },
       "Exif\0\0MM\0\x2A\0\0\0\x08"s + "\0\x01"s + "\x87\x69\0\x04\0\0\0\x01\0\0\0\0"s + no_next + empty_dir +
           empty_dir + empty_dir},
  };
}

TEST(ExifBlock, RebuildsByteForByte) {
  for (const RebuildCase& c : rebuild_cases()) {
    SCOPED_TRACE(c.name);
    const Exif block = c.block();
    const Bytes built = block.binary();
    EXPECT_EQ(jpegmeta::repr(built), jpegmeta::repr(c.expected));
    EXPECT_EQ(block.binary(), built);  // binary leaves the block as it was
    // Read back and rebuilt, it is the same payload again.
    EXPECT_EQ(jpegmeta::repr(Exif(built).binary()), jpegmeta::repr(built));
  }
  EXPECT_EQ(rebuild_cases()[0].expected.size(), 38u);
  EXPECT_EQ(rebuild_cases()[1].expected.size(), 56u);
  EXPECT_EQ(rebuild_cases()[2].expected.size(), 82u);
}

TEST(ExifBlock, PointerToAnEmptyListLeadsNowhereWhenReadBack) {
  const Exif back(rebuild_cases()[4].expected);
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

// --- rebuilds of blocks read: edited in place ---

// A block whose MakerNote is a directory of its own with its values at offsets counted from
// the TIFF header, as cameras write them: only a MakerNote left where it was reads right.
Bytes payload_with_maker_note(const Bytes& m) {
  const std::uint32_t description = 8 + 2 + 2 * 12 + 4, exif_dir = description + 8;
  const std::uint32_t note = exif_dir + 2 + 12 + 4, note_values = note + 2 + 2 * 12 + 4;
  const Bytes note_bytes =
      directory(
          m, {entry(m, 0x0001, 3, 4, offset(m, note_values)), entry(m, 0x0002, 2, 12, offset(m, note_values + 8))}, 0) +
      nr(0, 2, m) + nr(1, 2, m) + nr(8224, 2, m) + nr(3, 2, m) + "2005:04:11\0\0"s;
  return payload(
      m, directory(m, {entry(m, 270, 2, 8, offset(m, description)), entry(m, 0x8769, 4, 1, offset(m, exif_dir))}, 0) +
             "old one\0"s +
             directory(m, {entry(m, 0x927C, 7, static_cast<std::uint32_t>(note_bytes.size()), offset(m, note))}, 0) +
             note_bytes);
}

// The payload with its IFD0 offset moved to `at`: a reader then takes the directory there
// for IFD0, as a maker-note or thumbnail reader takes its own.
Exif directory_at(const Bytes& payload, std::uint64_t at, const Bytes& mark) {
  return Exif(payload.substr(0, 10) + nr(at, 4, mark) + payload.substr(14));
}

std::vector<Value> values_of(const Exif::Ifd& list) {
  std::vector<Value> all;
  for (const jpegmeta::Tag& t : list) all.push_back(t.value);
  return all;
}

enum class In { ifd0, exif };

// The value field of the entry `tag` of IFD0 or of the EXIF directory, as written in payload.
std::uint64_t held_offset(const Bytes& payload, In in, std::uint16_t tag, const Bytes& mark) {
  const std::string_view tiff = std::string_view(payload).substr(6);
  auto field = [&](std::uint64_t dir, std::uint16_t id) -> std::uint64_t {
    const std::uint64_t n = jpegmeta::getNr(tiff.substr(dir, 2), mark);
    for (std::uint64_t i = 0; i < n; ++i)
      if (tiff.substr(dir + 2 + 12 * i, 2) == nr(id, 2, mark))
        return jpegmeta::getNr(tiff.substr(dir + 2 + 12 * i + 8, 4), mark);
    ADD_FAILURE() << "no entry " << id;
    return 0;
  };
  const std::uint64_t ifd0 = jpegmeta::getNr(tiff.substr(4, 4), mark);
  return field(in == In::ifd0 ? ifd0 : field(ifd0, 0x8769), tag);
}

TEST(ExifBlock, ABlockNothingChangedInRebuildsToThePayloadRead) {
  const Bytes thumbnail = "\xFF\xD8 a small picture \xFF\xD9"s;
  for (const Bytes mark : {"MM", "II"}) {
    SCOPED_TRACE(mark);
    const std::vector<std::pair<std::string, Bytes>> payloads{
        {"thumbnail in the tail", payload_with_thumbnail(mark, thumbnail)},
        {"IFD1 value before the tail", payload_with_thumbnail(mark, thumbnail, true)},
        {"maker note", payload_with_maker_note(mark)},
        {"a camera block as Exiv2 writes it",
         exiv2_encode(camera_exif(thumbnail), mark == "MM" ? Exiv2::bigEndian : Exiv2::littleEndian)},
        {"odd offsets, no next offset behind EXIF",
         payload(mark, directory(mark, {entry(mark, 0x8769, 4, 1, offset(mark, 27))}, 0) + "\x11"s +
                           directory(mark, {entry(mark, 0x9003, 2, 5, offset(mark, 41))}, std::nullopt) + "abcd\0"s)},
    };
    for (const auto& [name, p] : payloads) {
      SCOPED_TRACE(name);
      const Exif block(p);
      EXPECT_EQ(jpegmeta::repr(block.binary()), jpegmeta::repr(p));
    }
  }
}

TEST(ExifBlock, AChangedValueLeavesTheMakerNoteAndEveryOtherValueWhereTheyWere) {
  for (const Bytes mark : {"MM", "II"}) {
    SCOPED_TRACE(mark);
    const Bytes original = payload_with_maker_note(mark);
    const Exif first(original);
    const std::uint64_t note_at = held_offset(original, In::exif, 0x927C, mark);
    const std::vector<Value> note = values_of(directory_at(original, note_at, mark).ifd0);
    ASSERT_EQ(note, (std::vector<Value>{Value::list({0, 1, 8224, 3}), Value("2005:04:11\0"s)}));

    struct Case {
      std::string name;
      Bytes description;
      bool in_place;  // the new text fits where the old one stood
    };
    for (const Case& c : {Case{"longer: appended after the old data", "a longer description of the ad page", false},
                          Case{"shorter: the first room that fits is its old place", "newer", true}}) {
      SCOPED_TRACE(c.name);
      Exif changed = first;
      changed.setDescription(c.description);
      const Bytes built = changed.binary();
      const Exif back(built);
      EXPECT_EQ(back.getDescription(), Value(c.description));
      EXPECT_EQ(held_offset(built, In::exif, 0x927C, mark), note_at);
      EXPECT_EQ(values_of(directory_at(built, note_at, mark).ifd0), note);
      // Everything but the description's value slot is as it was.
      const std::uint64_t old_at = held_offset(original, In::ifd0, 270, mark);
      const std::uint64_t new_at = held_offset(built, In::ifd0, 270, mark);
      if (c.in_place) {
        EXPECT_EQ(new_at, old_at);
        EXPECT_EQ(built.size(), original.size());
      } else {
        EXPECT_EQ(new_at, original.size() - 6);
        EXPECT_EQ(new_at % 2, 0u);
      }
      Bytes expected = original.substr(0, built.size() > original.size() ? original.size() : built.size());
      for (std::uint64_t i = 6; i < expected.size(); ++i)
        if ((i - 6 >= old_at && i - 6 < old_at + 8) || (i >= 6 + 8 + 2 && i < 6 + 8 + 2 + 12)) expected[i] = built[i];
      EXPECT_EQ(jpegmeta::repr(built.substr(0, expected.size())), jpegmeta::repr(expected));
    }
  }
}

TEST(ExifBlock, AGrownDirectoryMovesBehindTheOldDataWithItsPointer) {
  for (const Bytes mark : {"MM", "II"}) {
    SCOPED_TRACE(mark);
    const Bytes original = payload_with_maker_note(mark);
    Exif b(original);
    const std::uint64_t note_at = held_offset(original, In::exif, 0x927C, mark);
    b.setOriginalDate("2024:01:02 03:04:05");
    const Bytes built = b.binary();
    EXPECT_EQ(built.substr(0, original.size()).substr(0, 6 + 8 + 2 + 12 + 8),
              original.substr(0, 6 + 8 + 2 + 12 + 8));  // IFD0 up to the EXIF pointer's value
    const Exif back(built);
    expect_same_block(b, back, false);
    const std::uint64_t exif_at = jpegmeta::getNr(built.substr(6 + 8 + 2 + 12 + 8, 4), mark);
    EXPECT_GE(exif_at, original.size() - 6);
    EXPECT_EQ(exif_at % 2, 0u);
    EXPECT_EQ(held_offset(built, In::exif, 0x927C, mark), note_at);
    EXPECT_EQ(values_of(directory_at(built, note_at, mark).ifd0),
              values_of(directory_at(original, note_at, mark).ifd0));
    EXPECT_EQ(back.getOriginalDate(), Value("2024:01:02 03:04:05"));
    EXPECT_EQ(jpegmeta::getNr(built.substr(6 + exif_at + 2 + 2 * 12, 4), mark), 0u);  // its next offset
  }
}

// Offsets in IFD1 and the tail count from the TIFF header: they still lead to the same bytes
// after a rewrite that moves other things, a value stored before the tail included.
TEST(ExifBlock, TheTailAndIfd1sValuesStayWhereTheyWere) {
  const Bytes thumbnail = "\xFF\xD8 a small picture \xFF\xD9"s;
  for (const Bytes mark : {"MM", "II"}) {
    for (const bool before : {false, true}) {
      SCOPED_TRACE(mark + (before ? " resolution before IFD1" : " resolution in the tail"));
      const Bytes original = payload_with_thumbnail(mark, thumbnail, before);
      Exif b(original);
      b.setDescription("a description long enough to be stored after the old data");
      b.setCameraMake("a maker's name that no longer fits in six bytes");
      const Bytes built = b.binary();
      const Exif back(built);
      EXPECT_EQ(back.getCameraMake(), Value("a maker's name that no longer fits in six bytes"));
      EXPECT_EQ(back.ifd1.substr(0, b.ifd1.size()), b.ifd1);

      // IFD0 has grown, so it stands behind the old data now.
      const std::uint64_t ifd0_at = jpegmeta::getNr(built.substr(10, 4), mark);
      EXPECT_GE(ifd0_at, original.size() - 6);
      const std::uint64_t ifd1_at = jpegmeta::getNr(built.substr(6 + ifd0_at + 2 + 2 * 12, 4), mark);
      EXPECT_EQ(ifd1_at, jpegmeta::getNr(original.substr(6 + 8 + 2 + 12, 4), mark));
      ASSERT_NE(ifd1_at, 0u);
      const Exif ifd1 = directory_at(built, ifd1_at, mark);
      ASSERT_EQ(ifd1.ifd0.size(), 4u);
      EXPECT_EQ(ifd1.get(0x011A), Value::pair(300, 1));
      const auto thumb_at = static_cast<std::size_t>(ifd1.get(0x0201).number());
      EXPECT_EQ(back.tiff.substr(thumb_at, thumbnail.size()), thumbnail);
    }
  }
}

// Some writers put IFD1 before the EXIF directory, so the tail (every byte from IFD1 on)
// holds that directory too. The EXIF directory is its own all the same: it is edited where it
// stands, and IFD1 keeps every byte.
TEST(ExifBlock, ADirectoryBehindIfd1IsEditedWhereItStandsAndIfd1StaysWhole) {
  for (const Bytes mark : {"MM", "II"}) {
    SCOPED_TRACE(mark);
    const std::uint32_t ifd1 = 8 + 2 + 12 + 4, exif_dir = ifd1 + 2 + 12 + 4;
    const Bytes original =
        payload(mark, directory(mark, {entry(mark, 0x8769, 4, 1, offset(mark, exif_dir))}, ifd1) +
                          directory(mark, {entry(mark, 0x0103, 3, 1, nr(6, 2, mark))}, 0) +
                          directory(mark,
                                    {entry(mark, 0x9209, 3, 1, nr(1, 2, mark)),
                                     entry(mark, 0x9286, 7, 8, offset(mark, exif_dir + 2 + 2 * 12 + 4))},
                                    0) +
                          "ASCII\0\0\0"s);
    Exif b(original);
    ASSERT_EQ(b.exif.size(), 2u);
    EXPECT_EQ(b.binary(), original);
    b.set(0x9209, 16, b.exif, 3);
    b.setComments("moved");
    const Bytes built = b.binary();
    const Exif back(built);
    const std::size_t ifd1_bytes = 2 + 12 + 4;
    EXPECT_EQ(built.substr(0, 6 + exif_dir), original.substr(0, 6 + exif_dir));  // IFD0 and IFD1 as they were
    EXPECT_EQ(back.ifd1.substr(0, ifd1_bytes), original.substr(6 + ifd1, ifd1_bytes));
    EXPECT_EQ(back.get(0x9209, false), Value(16));
    EXPECT_EQ(back.getComments(), Value("moved"));
    // The comment no longer fits its eight bytes, which end the data: they are cut, and the
    // comment takes the end from there.
    EXPECT_EQ(held_offset(built, In::exif, 0x9286, mark), original.size() - 6 - 8);
    EXPECT_EQ(built.size(), original.size() - 8 + 13);
  }
}

// A directory may stand over the header: here the interoperability pointer leads to offset
// 5, where the header's zero bytes read as an empty directory. IFD0 shares its bytes with
// the tail and loses an entry of an unknown type, so it moves past offset 255; the bytes
// of that directory must not then be written back over the header's new offset of IFD0.
TEST(ExifBlock, ADirectoryOverTheHeaderLeavesTheNewOffsetOfIfd0) {
  const Bytes m = "II";
  const std::uint32_t tail = 8 + 2 + 4, exif_dir = 8 + 2 + 2 * 12 + 4;
  const Bytes original =
      payload(m, directory(m, {entry(m, 0x8769, 4, 1, offset(m, exif_dir)), entry(m, 0x9999, 13, 1, "")}, tail) +
                     directory(m, {entry(m, 0xA005, 4, 1, offset(m, 5))}, 0) + Bytes(300, '\x1E'));
  const Exif first(original);
  ASSERT_EQ(first.ifd0.size(), 1u);
  ASSERT_EQ(first.exif.size(), 1u);
  ASSERT_EQ(first.ifd1.size(), original.size() - 6 - tail);

  Exif grown = first;
  grown.setDescription("IFD0 grows");
  const Bytes built = grown.binary();
  EXPECT_GE(jpegmeta::getNr(built.substr(6 + 4, 4), m), original.size() - 6);
  const Exif second(built);
  expect_same_block(grown, second, false);
  EXPECT_EQ(second.getDescription(), Value("IFD0 grows"));
  // IFD1 and the bytes behind the directories stay; the EXIF directory among them is edited.
  EXPECT_EQ(second.ifd1.substr(0, 2 + 12 + 4), first.ifd1.substr(0, 2 + 12 + 4));
  EXPECT_EQ(second.tiff.substr(exif_dir + 2 + 12 + 4, 300), Bytes(300, '\x1E'));
  EXPECT_EQ(second.binary(), built);
}

// In big-endian data, a directory at offset 6 takes the low bytes of the header's offset of
// IFD0 as its count: here 8, and its eight records are IFD0's bytes, read as entries of unknown
// types. IFD0 grows and moves; the directory at 6 stays and gets a next offset of zeros where
// IFD0's entries were, so it is written again, and its count must not be written over the new
// offset of IFD0.
TEST(ExifBlock, ADirectoryOverTheOffsetOfIfd0KeepsItsNewValue) {
  const Bytes m = "MM";
  std::vector<Bytes> entries;
  for (std::uint16_t tag = 0x0100; tag < 0x0108; ++tag) entries.push_back(entry(m, tag, 3, 1, nr(tag, 2, m) + "\0\0"s));
  entries.push_back(entry(m, 0x8769, 4, 1, offset(m, 6)));
  const Bytes original = payload(m, directory(m, entries, 0) + Bytes(40, '\x1E'));
  const Exif first(original);
  ASSERT_EQ(first.ifd0.size(), 9u);
  ASSERT_TRUE(first.exif.empty());

  Exif grown = first;
  grown.setDescription("IFD0 grows");
  const Exif second(grown.binary());
  expect_same_block(grown, second, false);
  EXPECT_EQ(second.getDescription(), Value("IFD0 grows"));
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

// Many entries that all point at one value would copy it once each: the read stops, with a
// clear error, before it copies more than four times the block.
TEST(ExifBlock, EntriesSharingOneValueFailBeforeTheyCopyIt) {
  const Bytes m = "MM";
  struct Case {
    std::uint16_t type;
    std::uint32_t count;
  };
  for (const Case c : {Case{1, 30000}, Case{3, 15000}, Case{7, 30000}, Case{7, 1u << 30}}) {
    SCOPED_TRACE(c.type);
    try {
      const Exif b(vexilo_test::shared_value_block(2000, c.type, c.count, 30000));
      ADD_FAILURE() << "read";
    } catch (const jpegmeta::Error& e) {
      EXPECT_EQ(typeid(e), typeid(jpegmeta::Error));
      EXPECT_NE(std::string(e.what()).find("share their values"), std::string::npos) << e.what();
    }
  }
  // Four readings of one directory, as pointers back to IFD0 ask, are within the budget.
  const Bytes shared =
      payload(m, directory(m,
                           {entry(m, 0x8769, 4, 1, offset(m, 8)), entry(m, 0x8825, 4, 1, offset(m, 8)),
                            entry(m, 0xA005, 4, 1, offset(m, 8)), entry(m, 0x927C, 7, 200, offset(m, 62))},
                           0) +
                     Bytes(200, 'v'));
  const Exif b(shared);
  EXPECT_EQ(b.interop.size(), 4u);
  EXPECT_EQ(b.interop.back().valueFlat, Bytes(200, 'v'));
}

TEST(ExifBlock, AByteOrderMarkOtherThanIIOrMMIsAnError) {
  for (const Bytes& mark : {"XX"s, "Mm"s, "iI"s, "\0\0"s, "M"s}) {
    SCOPED_TRACE(jpegmeta::repr(mark));
    const Bytes data = "Exif\0\0"s + mark + (mark.size() == 2 ? "\0\x2A\0\0\0\x08\0\0\0\0\0\0"s : ""s);
    try {
      const Exif b(data);
      ADD_FAILURE() << "read";
    } catch (const jpegmeta::ValueError& e) {
      EXPECT_EQ(std::string(e.what()), "a TIFF header begins with 'II' or 'MM', not " + jpegmeta::repr(mark));
    }
  }
  EXPECT_NO_THROW(Exif("Exif\0\0"s));  // no TIFF data at all: an empty block
}

// A value past the end of the block is read as empty, and it stays empty when the block grows
// and new bytes come to stand where its offset led.
TEST(ExifBlock, AValuePastTheEndNeverTakesBytesFromElsewhere) {
  for (const Bytes m : {"MM", "II"}) {
    SCOPED_TRACE(m);
    const std::uint32_t end = 8 + 2 + 2 * 12 + 4;
    for (const std::uint32_t at : {end, end + 2, end + 40}) {
      SCOPED_TRACE(at);
      Exif b(payload(m, directory(m, {entry(m, 0x9286, 7, 8, offset(m, at)), entry(m, 270, 2, 4, "abc\0"s)}, 0)));
      ASSERT_EQ(b.ifd0.size(), 2u);
      EXPECT_EQ(b.ifd0[0].value, Value(""));
      b.setDescription(Bytes(80, 'x'));
      const Exif back(b.binary());
      EXPECT_EQ(back.ifd0[0].value, Value(""));
      EXPECT_EQ(back.ifd0[0].count, 0u);
      EXPECT_EQ(back.getDescription(), Value(Bytes(80, 'x')));
    }
  }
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
