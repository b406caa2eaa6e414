/*
 * Checks the helpers that turn between byte strings and unsigned numbers in either order, where
 * the mark "II" means little-endian and any other mark big-endian. getNr reads up to eight bytes
 * and setNr writes two, four or eight. Each written case is read back with getNr, so the two must
 * agree on order and width. unzip, reverse and endian_padd are checked on strings and on int
 * vectors, and ENDIAN is checked against the machine's own byte layout found with memcpy.
 */
#include "jpegmeta/byte_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using jpegmeta::Bytes;
using namespace std::string_literals;

namespace {

// One read: the bytes, the order mark and the number they must give.
struct GetCase {
  Bytes bytes;
  std::string endian;
  std::uint64_t expected;
};

TEST(GetNr, ReadsBytesInTheNamedOrder) {
  // Cases holding a NUL use the s suffix, since a plain literal would end at its first NUL; widths
  // of three, five and seven bytes read as well as two, four and eight, and no bytes read as 0.
  const std::vector<GetCase> cases = {
      {"", "MM", 0},
      {""s, "II", 0},
      {"\xFF", "MM", 255},
      {"\x01\x0E", "MM", 270},
      {"\x01\x0E", "II", 3585},
      {"\xFF\xFF\xFF\xFF", "MM", 0xFFFFFFFFu},
      {"\x80\x00\x00\x00"s, "MM", 0x80000000u},
      {"\x80\x00\x00\x00"s, "II", 0x80},
      {"\x01\x02\x03", "MM", 0x010203},
      {"\x01\x02\x03", "II", 0x030201},
      {"\x01\x02\x03\x04\x05", "MM", 0x0102030405},
      {"\x01\x02\x03\x04\x05\x06\x07", "II", 0x07060504030201},
      {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "MM", std::numeric_limits<std::uint64_t>::max()},
      {"\x80\x00\x00\x00\x00\x00\x00\x01"s, "II", 0x0100000000000080},
      // Any mark but "II" reads big-endian.
      {"\x01\x0E", "XX", 270},
      {"\x01\x0E", "", 270},
      {"\x01\x0E", "ii", 270},
  };
  for (const auto& c : cases) {
    // The trace names the failing case by its bytes and mark.
    SCOPED_TRACE(testing::PrintToString(c.bytes) + " " + c.endian);
    EXPECT_EQ(jpegmeta::getNr(c.bytes, c.endian), c.expected);
  }
  // Without a mark, bytes read big-endian: 01 0E is 0x010E, 270.
  EXPECT_EQ(jpegmeta::getNr("\x01\x0E"), 270u);
}

TEST(GetNr, RefusesMoreThanEightBytes) {
  // Nine bytes are refused with ValueError in either order.
  EXPECT_THROW(jpegmeta::getNr(Bytes(9, '\0')), jpegmeta::ValueError);
  EXPECT_THROW(jpegmeta::getNr(Bytes(9, '\0'), "II"), jpegmeta::ValueError);
}

// type is a Width, built here from a byte count or a name.
struct SetCase {
  std::uint64_t nr;
  jpegmeta::Width type;
  std::string endian;
  Bytes expected;
};

TEST(SetNr, WritesTheChosenWidthInTheNamedOrder) {
  // "short" and 2 mean two bytes, "int" and 4 four, "long" and 8 eight.
  const std::vector<SetCase> cases = {
      {270, "int", "MM", "\x00\x00\x01\x0E"s},
      {270, 2, "II", "\x0E\x01"},
      {270, "short", "MM", "\x01\x0E"},
      {65535, "short", "MM", "\xFF\xFF"},
      {0, "short", "II", "\x00\x00"s},
      {270, 4, "II", "\x0E\x01\x00\x00"s},
      {0xFFFFFFFFu, "int", "MM", "\xFF\xFF\xFF\xFF"},
      {270, "long", "MM", "\x00\x00\x00\x00\x00\x00\x01\x0E"s},
      {0x0102030405060708, 8, "II", "\x08\x07\x06\x05\x04\x03\x02\x01"},
      {std::numeric_limits<std::uint64_t>::max(), "long", "II", Bytes(8, '\xFF')},
      // Widths that are none of the six choices mean four bytes.
      {1, 3, "MM", "\x00\x00\x00\x01"s},
      {1, 0, "MM", "\x00\x00\x00\x01"s},
      {1, -2, "MM", "\x00\x00\x00\x01"s},
      {1, "byte", "MM", "\x00\x00\x00\x01"s},
      {1, "Short", "MM", "\x00\x00\x00\x01"s},
      {1, "", "MM", "\x00\x00\x00\x01"s},
      // A mark other than "II" writes big-endian.
      {270, "short", "mm", "\x01\x0E"},
      {270, "short", "LE", "\x01\x0E"},
  };
  for (const auto& c : cases) {
    // The trace shows the width as resolved by bytes(), so "byte" shows as 4.
    SCOPED_TRACE(std::to_string(c.nr) + " width " + std::to_string(c.type.bytes()) + " " + c.endian);
    const Bytes written = jpegmeta::setNr(c.nr, c.type, c.endian);
    EXPECT_EQ(written, c.expected);
    // Reading the written bytes back with the same mark must give the number again.
    EXPECT_EQ(jpegmeta::getNr(written, c.endian), c.nr);
  }
  // By default four bytes, big-endian.
  EXPECT_EQ(jpegmeta::setNr(270), "\x00\x00\x01\x0E"s);
}

TEST(SetNr, RefusesNumbersThatDoNotFit) {
  // 65536 needs a third byte, so two bytes cannot hold it.
  EXPECT_THROW(jpegmeta::setNr(65536, "short"), jpegmeta::ValueError);
  EXPECT_THROW(jpegmeta::setNr(65536, 2, "II"), jpegmeta::ValueError);
  // 2^32 overflows four bytes, also when an unknown name falls back to four.
  EXPECT_THROW(jpegmeta::setNr(0x100000000, "int"), jpegmeta::ValueError);
  EXPECT_THROW(jpegmeta::setNr(0x100000000, "no such width"), jpegmeta::ValueError);
  // Negative numbers are refused at every width, down to the lowest long long.
  EXPECT_THROW(jpegmeta::setNr(-1), jpegmeta::ValueError);
  EXPECT_THROW(jpegmeta::setNr(-1, "long"), jpegmeta::ValueError);
  EXPECT_THROW(jpegmeta::setNr(std::numeric_limits<long long>::min(), 8), jpegmeta::ValueError);
}

TEST(Unzip, CutsIntoGroupsWithAShorterLastOne) {
  // Seven bytes in threes give two full groups and a single last byte.
  EXPECT_EQ(jpegmeta::unzip("\x01\x02\x03\x04\x05\x06\x07", 3),
            (std::vector<Bytes>{"\x01\x02\x03", "\x04\x05\x06", "\x07"}));
  EXPECT_EQ(jpegmeta::unzip("abcdef", 2), (std::vector<Bytes>{"ab", "cd", "ef"}));
  EXPECT_EQ(jpegmeta::unzip("abc", 5), (std::vector<Bytes>{"abc"}));
  EXPECT_EQ(jpegmeta::unzip("abc", 1), (std::vector<Bytes>{"a", "b", "c"}));
  // No bytes give no groups; a group size of 0 throws ValueError.
  EXPECT_TRUE(jpegmeta::unzip("", 3).empty());
  EXPECT_THROW(jpegmeta::unzip("abc", 0), jpegmeta::ValueError);

  const std::vector<int> numbers{1, 2, 3, 4, 5};
  EXPECT_EQ(jpegmeta::unzip(numbers, 2), (std::vector<std::vector<int>>{{1, 2}, {3, 4}, {5}}));
  EXPECT_TRUE(jpegmeta::unzip(std::vector<int>{}, 2).empty());
}

TEST(Reverse, ReversesAnySequence) {
  EXPECT_EQ(jpegmeta::reverse("II"), "II");
  EXPECT_EQ(jpegmeta::reverse("\x01\x0E"), "\x0E\x01");
  EXPECT_EQ(jpegmeta::reverse(""), "");
  // The embedded NUL stays in place; only the order changes.
  EXPECT_EQ(jpegmeta::reverse("a\0b"s), "b\0a"s);
  EXPECT_EQ(jpegmeta::reverse(std::vector<int>{1, 2, 3}), (std::vector<int>{3, 2, 1}));
}

TEST(EndianPadd, PadsTheHighOrderSideOfANativeNumber) {
  // The padding goes on the high-order side of the machine's own order: behind the bytes on a
  // little-endian machine, in front of them on a big-endian one.
  const Bytes padded = jpegmeta::endian_padd("\x01\x0E", "\x00\x00"s);
  ASSERT_EQ(padded.size(), 4u);
  std::uint32_t native;
  std::memcpy(&native, padded.data(), sizeof native);
  // 01 0E in the machine's own order, widened without changing its value.
  std::uint16_t narrow;
  std::memcpy(&narrow, "\x01\x0E", sizeof narrow);
  // A two-byte native number widened this way keeps its value.
  EXPECT_EQ(native, narrow);
  EXPECT_EQ(padded, jpegmeta::ENDIAN == "II" ? "\x01\x0E\x00\x00"s : "\x00\x00\x01\x0E"s);
  // An empty pad leaves the bytes as they are.
  EXPECT_EQ(jpegmeta::endian_padd("ab", ""), "ab");
}

TEST(Endian, NamesTheMachineOrder) {
  const std::uint16_t one = 1;
  unsigned char first;
  // The first byte in memory of the number 1 is 1 only on a little-endian machine, which ENDIAN
  // must then name "II".
  std::memcpy(&first, &one, 1);
  EXPECT_EQ(jpegmeta::ENDIAN, first == 1 ? "II" : "MM");
}

}  // namespace
