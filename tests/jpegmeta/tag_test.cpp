// The tag table, the escaped literal form and single directory entries.
#include "jpegmeta/tag.h"

#include <gtest/gtest.h>

#include "jpegmeta/exif.h"
#include "jpegmeta/exif_tags.h"
#include "tests/jpegmeta/exif_fixtures.h"

using jpegmeta::Tag;
using namespace exif_test;

namespace {

// Short helpers so the case tables below can write lists and rational pairs inline; each forwards
// to the matching Value factory.
Value list(std::vector<Value> v) { return Value::list(std::move(v)); }
Value pair(std::int64_t n, std::int64_t d) { return Value::pair(n, d); }

// exif_tags_description is keyed by the two-byte identifier and exif_tags by the description text;
// a row found through either map carries the identifier, the description and an optional map from
// numbers to texts.
TEST(TagTable, LooksUpByIdentifierAndByExactDescription) {
  // Both maps hold 59 rows, and the loop at the end finds every description's row again by its
  // identifier, so the two maps hold the same rows.
  EXPECT_EQ(jpegmeta::exif_tags_description.size(), 59u);
  EXPECT_EQ(jpegmeta::exif_tags.size(), 59u);

  const jpegmeta::TagName* flash = jpegmeta::findTag("\x92\x09"s);
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(flash->description, "Flash");
  ASSERT_NE(flash->values, nullptr);
  // Index 0 of the Flash value map holds this text exactly as the table spells it.
  EXPECT_EQ(flash->values->at(0), "did't fire");

  EXPECT_EQ(jpegmeta::exif_tags.at("image description").id, "\x01\x0E"s);
  EXPECT_EQ(jpegmeta::exif_tags.at("image description").values, nullptr);
  EXPECT_EQ(jpegmeta::exif_tags.at("Exif IFD Pointer").id, "\x87\x69"s);
  // An identifier with no row gives nullptr rather than throwing.
  EXPECT_EQ(jpegmeta::findTag("\x01\x12"s), nullptr);

  // Value maps need not be dense: Light source has a text for 10 but none for 4.
  const jpegmeta::ValueMap& light = *jpegmeta::exif_tags.at("Light source").values;
  EXPECT_FALSE(light.contains(4));
  EXPECT_EQ(light.at(10), "flash");

  // The description key matches byte for byte, so a different spelling, a change of case or a
  // trailing blank finds nothing.
  EXPECT_TRUE(jpegmeta::exif_tags.contains("Exposer Time"));
  for (const char* near : {"Exposure Time", "exposer Time", "Exposer time", "Exposer Time "})
    EXPECT_FALSE(jpegmeta::exif_tags.contains(near)) << near;

  // Both maps describe the same rows.
  for (const auto& [description, row] : jpegmeta::exif_tags) {
    EXPECT_EQ(row.description, description);
    EXPECT_EQ(jpegmeta::exif_tags_description.at(row.id).description, description);
  }
}

// repr uses single quotes unless the text holds a single quote and no double quote. It escapes the
// chosen quote, backslash, tab, newline and carriage return, and writes any other byte outside
// printable ASCII as \xNN. An empty Value shows as None, and a one-item tuple keeps its trailing
// comma.
TEST(EscapedLiteralForm, TextsNumbersListsAndTuples) {
  struct Case {
    Value value;
    std::string shown;
  };
  const std::vector<Case> cases{
      {Value("abc"), "'abc'"},
      {Value(""), "''"},
      {Value("it's"), "\"it's\""},
      {Value("a'b\"c"), "'a\\'b\"c'"},
      {Value("say \"hi\""), "'say \"hi\"'"},
      {Value("back\\slash"), "'back\\\\slash'"},
      {Value("\t\n\r"), "'\\t\\n\\r'"},
      {Value("\0\x1f\x7f\x80\xff~ "s), "'\\x00\\x1f\\x7f\\x80\\xff~ '"},
      {Value(270), "270"},
      {Value(4294967295u), "4294967295"},
      {Value(), "None"},
      {list({}), "[]"},
      {list({5, 6}), "[5, 6]"},
      {pair(72, 1), "(72, 1)"},
      {Value::tuple({5}), "(5,)"},
      {list({pair(1, 2), Value::tuple({3})}), "[(1, 2), (3,)]"},
      {list({Value("a"), 1}), "['a', 1]"},
  };
  for (const Case& c : cases) EXPECT_EQ(jpegmeta::repr(c.value), c.shown);
}

// --- entries read from a directory ---

Bytes le(std::uint64_t n, int w) { return jpegmeta::setNr(n, w, "II"); }
// le and be encode n in w bytes in the given order with the library's own setNr, so the expected
// bytes use the same encoder as the code under test.
Bytes be(std::uint64_t n, int w) { return jpegmeta::setNr(n, w, "MM"); }

// One twelve-byte directory entry with the block around it, and what reading it must give: value
// decoded, parsed after getValue() looks it up in the tag's value map, the count as kept after
// reading, and the value bytes kept in valueFlat.
struct EntryCase {
  std::string name;
  Bytes mark;
  Bytes entry;          // twelve bytes
  Bytes extra;          // TIFF data from offset 18 on
  Value value;          // decoded
  Value parsed;         // getValue()
  std::uint64_t count;  // after reading
  Bytes valueFlat;
};

// Values of four bytes or fewer sit in the entry's last four bytes, and valueFlat keeps all four
// of them; longer values are read from the block at the entry's offset, and valueFlat keeps only
// the bytes actually read.
std::vector<EntryCase> entry_cases() {
  const Bytes mm = "MM", ii = "II";
  // Edge cases: count 0 gives an empty list for numbers and empty text for ASCII and UNDEFINED. An
  // offset or count reaching past the data gives an empty value, count 0 and empty valueFlat. A
  // RATIONAL claiming two pairs with only ten bytes present keeps one pair, with count 1.
  return {
      {"MM SHORT 3 is Centimeter", mm, "\x01\x28\0\x03\0\0\0\x01\0\x03\0\0"s, "", 3, "Centimeter", 1, "\0\x03\0\0"s},
      {"II SHORT 3 is Centimeter", ii, "\x28\x01\x03\0\x01\0\0\0\x03\0\0\0"s, "", 3, "Centimeter", 1, "\x03\0\0\0"s},
      {"MM BYTE list", mm, "\x01\x00\0\x01\0\0\0\x02\x05\x06\0\0"s, "", list({5, 6}), list({5, 6}), 2, "\x05\x06\0\0"s},
      {"II BYTE list", ii, "\x00\x01\x01\0\x02\0\0\0\x05\x06\0\0"s, "", list({5, 6}), list({5, 6}), 2, "\x05\x06\0\0"s},
      {"inline ASCII", mm, "\x01\x0F\0\x02\0\0\0\x02Q\0\0\0"s, "", "Q", "Q", 2, "Q\0\0\0"s},
      {"ASCII keeps inner zeros and blanks", mm, "\x01\x0F\0\x02\0\0\0\x06\0\0\0\x0E"s, " a\0b \0"s, " a\0b "s,
       " a\0b "s, 6, " a\0b \0"s},
      {"SHORT count 0", mm, "\x01\x00\0\x03\0\0\0\0\0\0\0\0"s, "", list({}), list({}), 0, "\0\0\0\0"s},
      {"RATIONAL count 0", mm, "\x01\x1A\0\x05\0\0\0\0\0\0\0\0"s, "", list({}), list({}), 0, "\0\0\0\0"s},
      {"ASCII count 0", mm, "\x01\x0E\0\x02\0\0\0\0\0\0\0\0"s, "", "", "", 0, "\0\0\0\0"s},
      {"UNDEFINED count 0", mm, "\x92\x86\0\x07\0\0\0\0\0\0\0\0"s, "", "", "", 0, "\0\0\0\0"s},
      {"LONG with the top bit is positive", mm, "\xA0\x02\0\x04\0\0\0\x01\xFF\xFF\xFF\xFF"s, "", 4294967295u,
       4294967295u, 1, "\xFF\xFF\xFF\xFF"s},
      {"RATIONAL pair out of line", mm, "\x01\x1A\0\x05\0\0\0\x01\0\0\0\x0E"s, be(72, 4) + be(1, 4), pair(72, 1),
       pair(72, 1), 1, be(72, 4) + be(1, 4)},
      {"II RATIONAL list of pairs", ii, "\x1A\x01\x05\0\x02\0\0\0\x0E\0\0\0"s,
       le(1, 4) + le(60, 4) + le(3, 4) + le(2, 4), list({pair(1, 60), pair(3, 2)}), list({pair(1, 60), pair(3, 2)}), 2,
       le(1, 4) + le(60, 4) + le(3, 4) + le(2, 4)},
      {"II SHORT list out of line", ii, "\x11\x11\x03\0\x03\0\0\0\x0E\0\0\0"s, le(1, 2) + le(2, 2) + le(3, 2),
       list({1, 2, 3}), list({1, 2, 3}), 3, le(1, 2) + le(2, 2) + le(3, 2)},
      {"offset past the data gives an empty value", mm, "\x01\x0E\0\x02\0\0\0\x10\0\0\x10\0"s, "", "", "", 0, ""},
      {"a huge count is a claim, not an allocation", mm, "\x01\x1A\0\x05\xFF\xFF\xFF\xFF\0\0\0\x0E"s, "", list({}),
       list({}), 0, ""},
      {"a value cut short keeps its whole items", mm, "\x01\x1A\0\x05\0\0\0\x02\0\0\0\x0E"s,
       be(5, 4) + be(1, 4) + be(7, 2), pair(5, 1), pair(5, 1), 1, be(5, 4) + be(1, 4)},
      {"Flash 0 didn't fire", mm, "\x92\x09\0\x03\0\0\0\x01\0\0\0\0"s, "", 0, "did't fire", 1, "\0\0\0\0"s},
      {"Flash list stays a list", mm, "\x92\x09\0\x03\0\0\0\x02\0\x01\0\x05"s, "", list({1, 5}), list({1, 5}), 2,
       "\0\x01\0\x05"s},
      {"FileSource byte is no key of its map", mm, "\xA3\x00\0\x07\0\0\0\x01\x03\0\0\0"s, "", "\x03", "\x03", 1,
       "\x03\0\0\0"s},
      {"SSHORT stays bytes", ii, "\x00\x90\x08\0\x02\0\0\0\xFF\xFF\x01\x80"s, "", "\xFF\xFF\x01\x80",
       "\xFF\xFF\x01\x80", 2, "\xFF\xFF\x01\x80"s},
  };
}

// Numbers decode item by item in the block's order; bytes that make no whole item are read as
// one number, and a rational pair cut short keeps what is left of it.
TEST(TagEntry, DecodesWholeItemsAndWhatIsLeftOfTheLast) {
  struct Case {
    Bytes mark;
    std::uint64_t type;
    Bytes bytes;
    Value value;
  };
  // MM SHORT over three bytes reads 0x0102 = 258 and then the leftover 0x03 as 3, while II reads
  // the same pair as 0x0201 = 513. A single item comes back bare rather than as a one-item list.
  // Twelve RATIONAL bytes give one pair and the tuple (3,), and a thirteenth byte joins it as (3,
  // 4).
  const std::vector<Case> cases{
      {"MM", 1, "\x01\xFF"s, list({1, 255})},
      {"II", 1, "\x07"s, 7},
      {"MM", 3, "\x01\x02\x03"s, list({258, 3})},
      {"II", 3, "\x01\x02\x03"s, list({513, 3})},
      {"MM", 4, "\0\0\x01\0\x05\x06"s, list({256, 0x0506})},
      {"II", 4, "\x01\0\0\x80"s, 0x80000001LL},
      {"MM", 5, be(1, 4) + be(2, 4) + be(3, 4) + "\x04"s, list({pair(1, 2), Value::tuple({3, 4})})},
      {"II", 5, le(1, 4) + le(2, 4) + le(3, 4), list({pair(1, 2), Value::tuple({3})})},
      {"II", 5, le(9, 4) + le(4, 4), pair(9, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark + " " + std::to_string(c.type) + " " + jpegmeta::repr(c.bytes));
    // The FirstTag only supplies an entry bound to the block's byte order; it is built as type 7
    // and then given the case's type.
    const jpegmeta::Exif parent = parent_block(c.mark);
    jpegmeta::FirstTag tag("\x01\x0E", Value("x"), 7, parent);
    tag.type = c.type;
    // type and bytes are separate fields, so both are set to match before decoding.
    tag.bytes = jpegmeta::itemSize(c.type);
    EXPECT_EQ(tag._getVal(c.bytes), c.value) << jpegmeta::repr(tag._getVal(c.bytes));
  }
}

// getValue(false) returns the decoded value without the map lookup. len stays count times item
// size even when the count was cut back from what the entry claimed.
TEST(TagEntry, DecodesTheTwelveBytes) {
  for (const EntryCase& c : entry_cases()) {
    SCOPED_TRACE(c.name);
    const jpegmeta::Exif parent = parent_block(c.mark, c.extra);
    const Tag tag(c.entry, parent);
    EXPECT_EQ(tag.id, c.entry.substr(0, 2));
    EXPECT_EQ(tag.value, c.value) << jpegmeta::repr(tag.value);
    EXPECT_EQ(tag.getValue(), c.parsed) << jpegmeta::repr(tag.getValue());
    EXPECT_EQ(tag.getValue(false), c.value);
    EXPECT_EQ(tag.count, c.count);
    EXPECT_EQ(tag.len, tag.count * tag.bytes);
    EXPECT_EQ(tag.valueFlat, c.valueFlat);
  }
}

// Each entry names tag 0x10E with count 1 and offset 0, and only the type code differs. The thrown
// ValueError names the code, the tag in hex with its description, and the entry's repr.
TEST(TagEntry, UnsupportedTypesFailWithTheirMessage) {
  const jpegmeta::Exif parent = parent_block("MM");
  for (unsigned code : {0u, 11u, 12u, 13u, 0xFFFFu}) {
    const Bytes entry = "\x01\x0E"s + be(code, 2) + "\0\0\0\x01\0\0\0\0"s;
    try {
      Tag tag(entry, parent);
      ADD_FAILURE() << code << " was accepted";
    } catch (const jpegmeta::ValueError& e) {
      EXPECT_EQ(e.what(), "Value type " + std::to_string(code) + " is not supported for 0x10e - image description - " +
                              jpegmeta::repr(entry));
    }
  }
}

// niceID appends " - description" only when the table has a row, and 0x112 has none. display
// prints the value after the value map, so Flash 1 shows as '1 - fired', while image width, with
// no map, shows the bare LONG 0x10E = 270.
TEST(TagEntry, LabelAndDisplayLine) {
  const jpegmeta::Exif parent = parent_block("II");
  const Tag flash("\x09\x92\x03\0\x01\0\0\0\x01\0\0\0"s, parent);
  const Tag orientation("\x12\x01\x03\0\x01\0\0\0\x01\0\0\0"s, parent);
  const Tag width("\x00\x01\x04\0\x01\0\0\0\x0E\x01\0\0"s, parent);
  EXPECT_EQ(flash.niceID(), "0x9209 - Flash");
  EXPECT_EQ(orientation.niceID(), "0x112");
  CoutCapture out;
  flash.display();
  width.display();
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"(0x9209 - Flash), type: 3, count:1, value:'1 - fired'",
                                                   "(0x100 - image width), type: 4, count:1, value:270"}));
}

// With DEBUG on, reading an entry prints its twelve raw bytes as repr and then the display line.
// The global switch is turned back off right after construction so later tests print nothing
// extra.
TEST(TagEntry, DebugPrintsTheBytesAndTheLine) {
  const jpegmeta::Exif parent = parent_block("MM");
  CoutCapture out;
  jpegmeta::exif::DEBUG = true;
  const Tag tag("\x01\x0E\0\x02\0\0\0\x02x\0\0\0"s, parent);
  jpegmeta::exif::DEBUG = false;
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"'\\x01\\x0e\\x00\\x02\\x00\\x00\\x00\\x02x\\x00\\x00\\x00'",
                                                   "(0x10e - image description), type: 2, count:2, value:'x'"}));
}

// --- new values ---

struct SetCase {
  // A value given to FirstTag with a type, and the encoding it must leave in valueFlat, count and
  // len.
  std::string name;
  Bytes mark;
  std::uint64_t type;
  Value value;
  Bytes valueFlat;
  std::uint64_t count;
  std::uint64_t len;
};

// ASCII gets a closing zero, and text under three letters gets blanks in front to fill the four
// inline bytes: "ab" becomes " ab\0" with count 4. Longer text goes out of line with count equal
// to its length plus one, so "Hello" gives 6. UNDEFINED counts its zero padding, so two bytes give
// count 4. SSHORT counts items, so two bytes give count 1 and len 2, though valueFlat is still
// padded to four.
TEST(TagEntry, SetValueEncodesAndPads) {
  const std::vector<SetCase> cases{
      {"two-letter text gets a blank in front", "MM", 2, "ab", " ab\0"s, 4, 4},
      {"three-letter text fills the field", "MM", 2, "abc", "abc\0"s, 4, 4},
      {"empty text is three blanks", "II", 2, "", "   \0"s, 4, 4},
      {"long text out of line", "II", 2, "Hello", "Hello\0"s, 6, 6},
      {"one SHORT", "MM", 3, 1, "\0\x01\0\0"s, 1, 2},
      {"one SHORT in a list", "MM", 3, list({1}), "\0\x01\0\0"s, 1, 2},
      {"three SHORTs out of line", "II", 3, list({1, 2, 3}), "\x01\0\x02\0\x03\0"s, 3, 6},
      {"no LONG at all", "MM", 4, list({}), "\0\0\0\0"s, 0, 0},
      {"LONG", "II", 4, 0x01020304, "\x04\x03\x02\x01"s, 1, 4},
      {"one rational pair", "MM", 5, list({pair(72, 1)}), be(72, 4) + be(1, 4), 1, 8},
      {"two rational pairs", "MM", 5, list({pair(72, 1), pair(3, 2)}), be(72, 4) + be(1, 4) + be(3, 4) + be(2, 4), 2,
       16},
      {"two UNDEFINED bytes", "MM", 7, "\x01\x02", "\x01\x02\0\0"s, 4, 4},
      {"BYTE string", "II", 1, "\x01\x02\x03\x04\x05", "\x01\x02\x03\x04\x05", 5, 5},
      {"one SSHORT keeps its count", "II", 8, "\xFE\xFF", "\xFE\xFF\0\0"s, 1, 2},
      {"two SLONGs", "MM", 9, "\xFF\xFF\xFF\xFE\0\0\0\x01"s, "\xFF\xFF\xFF\xFE\0\0\0\x01"s, 2, 8},
      {"one SRATIONAL", "MM", 10, "\xFF\xFF\xFF\xFF\0\0\0\x02"s, "\xFF\xFF\xFF\xFF\0\0\0\x02"s, 1, 8},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const jpegmeta::Exif parent = parent_block(c.mark);
    jpegmeta::FirstTag tag("\x01\x0E", c.value, c.type, parent);
    EXPECT_EQ(tag.valueFlat, c.valueFlat);
    EXPECT_EQ(tag.count, c.count);
    EXPECT_EQ(tag.len, c.len);
    // value keeps what was given ("ab", not " ab"); the padding lives only in valueFlat.
    EXPECT_EQ(tag.value, c.value);
  }
}

// The identifier is given big-endian and stored in the block's order, so II turns 0x010E into
// "\x0E\x01", while niceID still reads 0x10e. Type codes 11 and 0 are refused here as in the entry
// constructor.
TEST(TagEntry, FirstTagHoldsTheIdInTheBlocksOrder) {
  const jpegmeta::Exif parent = parent_block("II");
  const jpegmeta::FirstTag tag("\x01\x0E", "x", 2, parent);
  EXPECT_EQ(tag.id, "\x0E\x01");
  EXPECT_EQ(tag.valueFlat, "  x\0"s);
  EXPECT_EQ(tag.count, 4u);
  EXPECT_EQ(tag.niceID(), "0x10e - image description");
  EXPECT_THROW(jpegmeta::FirstTag("\x01\x0E", 1, 11, parent), jpegmeta::ValueError);
  EXPECT_THROW(jpegmeta::FirstTag("\x01\x0E", 1, 0, parent), jpegmeta::ValueError);
}

// When setValue throws ValueError, valueFlat, count and len keep their earlier encoding, while
// value already holds the refused value. The cases cover a SHORT outside 0..65535, a LONG past 32
// bits, a mixed list, a RATIONAL that is a bare pair or number or a three-item tuple, a number as
// ASCII, a list as UNDEFINED and three bytes for a four-byte SLONG.
TEST(TagEntry, ValuesThatCannotBeStoredLeaveTheBytesAlone) {
  struct Case {
    std::uint64_t type;
    Value value;
  };
  const std::vector<Case> cases{
      {3, 65536},
      {3, -1},
      {4, 4294967296LL},
      {4, list({1, "x"})},
      {5, pair(72, 1)},
      {5, 7},
      {5, list({list({1, 2, 3})})},
      {5, list({pair(1, 4294967296LL)})},
      {2, 5},
      {7, list({1})},
      {9, "\x01\x02\x03"},
  };
  const jpegmeta::Exif parent = parent_block("MM");
  for (const Case& c : cases) {
    SCOPED_TRACE(jpegmeta::repr(c.value));
    // Each tag is first built with a value its construction type accepts: text for 2, pairs for 5,
    // otherwise eight bytes as type 7. It is then retyped, so setValue meets the case's type with
    // a known earlier encoding.
    jpegmeta::FirstTag tag("\x01\x0E",
                           c.type == 2   ? Value("abc")
                           : c.type == 5 ? list({pair(1, 1)})
                                         : Value("zzzzzzzz"),
                           c.type == 2 || c.type == 5 ? c.type : 7, parent);
    tag.type = c.type;
    tag.bytes = jpegmeta::itemSize(c.type);
    const Bytes flat = tag.valueFlat;
    const auto count = tag.count;
    const auto len = tag.len;
    EXPECT_THROW(tag.setValue(c.value), jpegmeta::ValueError);
    EXPECT_EQ(tag.value, c.value);
    EXPECT_EQ(tag.valueFlat, flat);
    EXPECT_EQ(tag.count, count);
    EXPECT_EQ(tag.len, len);
  }
}

// A value given to an entry reads back from a written block with its padding.
TEST(TagEntry, PaddedTextsReadBackFromAWrittenBlock) {
  // The padding written by set is what a reader finds: " ab", three blanks, and the UNDEFINED byte
  // followed by its three zeros. Only the closing zero of ASCII text is dropped on reading.
  for (const Bytes mark : {"MM", "II"}) {
    jpegmeta::Exif block = parent_block(mark);
    block.set(270, "ab", block.ifd0, 2);
    block.set(305, "", block.ifd0, 2);
    block.set(0xA300, "\x03", block.ifd0, 7);
    const jpegmeta::Exif back(block.binary());
    EXPECT_EQ(back.get(270), Value(" ab"));
    EXPECT_EQ(back.get(305), Value("   "));
    EXPECT_EQ(back.get(0xA300), Value("\x03\0\0\0"s));
  }
}

}  // namespace
