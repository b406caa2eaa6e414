// Which bytes of an EXIF block's TIFF data something uses, and what uses them: recorded once,
// while the block is read, so that a rewrite knows which ranges it may write over, which it
// must leave alone, and which nothing uses any more.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace jpegmeta::detail {

// The bytes [start, end).
struct Range {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const Range&) const = default;
};

// What uses a range: the TIFF header, a directory of one of the four lists, the out-of-line
// value of an entry, an entry the lists pass over (with all it leads to), IFD1 (its
// directory, values and thumbnail), the other bytes from IFD1 on that are not zero, what the
// lists' entries lead to beyond their values (strips, tiles, a thumbnail, SubIFDs, a maker
// note's data), which stays whatever the lists become, or zero bytes that nothing else
// claims: room, which a rewrite takes as it takes the bytes of what it removes.
enum class User : std::uint8_t { header, directory, value, passedOver, ifd1, tail, data, spare };

struct Claim {
  Range range;
  User user;
  std::uint32_t index;  // the list of a directory, the entry of a value, the passed-over entry
  bool alone = false;   // no other claim overlaps it
};

class ByteMap {
 public:
  explicit ByteMap(std::uint64_t size = 0) : size_(size) {}

  // Records that user uses [start, end), cut at the end of the data; an empty range is none.
  void claim(std::uint64_t start, std::uint64_t end, User user, std::uint32_t index);
  // Takes back the claims made [first, last) in the order of claims(), for each of the
  // spans; before the map is sealed.
  void drop(const std::vector<std::pair<std::size_t, std::size_t>>& spans);
  // The ranges of [from, end of the data) that nothing has claimed so far.
  std::vector<Range> unclaimed(std::uint64_t from) const;
  // Sorts the claims and tells which overlap no other. The map no longer changes after it.
  void seal();

  const std::vector<Claim>& claims() const { return claims_; }
  std::uint64_t size() const { return size_; }
  // The end of the last stretch that nothing claims, which a rewrite keeps as it is: 0 when
  // every byte is claimed.
  std::uint64_t unclaimedEnd() const { return unclaimedEnd_; }
  // The bytes claimed that no range of used covers: in order, each range maximal.
  std::vector<Range> freed(std::vector<Range> used) const;
  // Whether a claim that overlaps r passes `test`; once sealed.
  template <typename Test>
  bool anyOver(Range r, Test test) const {
    auto i = std::ranges::lower_bound(claims_, r.end, {}, [](const Claim& c) { return c.range.start; });
    for (auto k = static_cast<std::size_t>(i - claims_.begin()); k > 0 && reach_[k - 1] > r.start; --k)
      if (claims_[k - 1].range.end > r.start && test(claims_[k - 1])) return true;
    return false;
  }

 private:
  std::uint64_t size_;
  std::vector<Claim> claims_;
  std::vector<Range> claimed_;        // the union of the claims, once sealed
  std::vector<std::uint64_t> reach_;  // the furthest end of the sealed claims up to each
  std::uint64_t unclaimedEnd_ = 0;
};

// Where a rewrite puts what it moves or adds: the first freed range that fits, at an even
// offset, or else behind the end of the data.
class Room {
 public:
  Room(std::vector<Range> freed, std::string& data) : freed_(std::move(freed)), data_(data) {}
  std::uint64_t take(std::uint64_t size);

 private:
  std::vector<Range> freed_;
  std::string& data_;
};

}  // namespace jpegmeta::detail
