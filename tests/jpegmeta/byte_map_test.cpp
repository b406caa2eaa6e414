// The map of a block's bytes: which claims overlap, what a rewrite frees, and where what moves
// is put.
#include "jpegmeta/byte_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jpegmeta::detail {
inline void PrintTo(const Range& r, std::ostream* os) { *os << '[' << r.start << ", " << r.end << ')'; }
}  // namespace jpegmeta::detail

namespace {

using jpegmeta::detail::ByteMap;
using jpegmeta::detail::Range;
using jpegmeta::detail::Room;
using jpegmeta::detail::User;

// 100 bytes: the header, a directory, a value alone, two values sharing bytes, and bytes
// nothing claims from 80 on but for one value past the end.
ByteMap sample() {
  ByteMap map(100);
  map.claim(0, 8, User::header, 0);
  map.claim(8, 26, User::directory, 0);
  map.claim(26, 34, User::value, 1);
  map.claim(40, 50, User::value, 2);
  map.claim(46, 60, User::ifd1, 0);
  map.claim(90, 120, User::value, 3);  // cut at the end of the data
  map.claim(70, 70, User::value, 4);   // empty: no claim
  map.seal();
  return map;
}

TEST(ByteMap, TellsWhichClaimsOverlapNoOther) {
  const ByteMap map = sample();
  std::vector<std::pair<Range, bool>> seen;
  for (const auto& c : map.claims()) seen.emplace_back(c.range, c.alone);
  const std::vector<std::pair<Range, bool>> expected{{{0, 8}, true},    {{8, 26}, true},   {{26, 34}, true},
                                                     {{40, 50}, false}, {{46, 60}, false}, {{90, 100}, true}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(map.unclaimed(30), (std::vector<Range>{{34, 40}, {60, 90}}));
  EXPECT_EQ(map.unclaimedEnd(), 90u);
}

TEST(ByteMap, FreesWhatIsClaimedAndNoLongerUsed) {
  const ByteMap map = sample();
  struct Case {
    std::string name;
    std::vector<Range> used;
    std::vector<Range> freed;
  };
  const std::vector<Case> cases{
      {"all used", {{0, 34}, {40, 60}, {90, 100}}, {}},
      {"a shared range still used by one of the two", {{0, 34}, {46, 60}, {90, 100}}, {{40, 46}}},
      {"a value shortened and the directory gone", {{0, 8}, {26, 30}, {40, 60}}, {{8, 26}, {30, 34}, {90, 100}}},
      {"nothing but the header", {{0, 8}}, {{8, 34}, {40, 60}, {90, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(map.freed(c.used), c.freed);
  }
}

TEST(ByteMap, RoomGivesTheFirstFreedRangeThatFitsAtAnEvenOffsetElseTheEnd) {
  std::string data(41, 'x');
  Room room({{9, 14}, {20, 30}}, data);
  EXPECT_EQ(room.take(4), 10u);  // 9 is odd
  EXPECT_EQ(room.take(4), 20u);  // 14 leaves no room
  EXPECT_EQ(room.take(6), 24u);
  EXPECT_EQ(room.take(1), 42u);  // behind the end, which is odd
  EXPECT_EQ(data.size(), 43u);
  EXPECT_EQ(data.substr(40), std::string("x\0\0", 3));
}

}  // namespace
