/*
 * Records which byte ranges of the data are claimed and answers questions about them. claim and
 * drop add and take back claims. seal then sorts the claims, marks the ones that overlap no other,
 * and stores a running reach and the merged union. unclaimed, freed and anyOver read that state.
 * Room hands out even offsets from freed ranges, or else grows the data.
 */
#include "jpegmeta/byte_map.h"

#include <algorithm>

namespace jpegmeta::detail {
namespace {

// The ranges sorted and joined where they overlap or touch.
std::vector<Range> merged(std::vector<Range> ranges) {
  // Sorting by start alone is enough, since joining only needs ranges in start order.
  std::ranges::sort(ranges, [](const Range& a, const Range& b) { return a.start < b.start; });
  std::vector<Range> out;
  out.reserve(ranges.size());
  for (const Range& r : ranges) {
    if (r.start >= r.end) continue;
    // Touching ranges join too: {0,4},{4,6},{8,9} becomes {0,6},{8,9}.
    if (!out.empty() && r.start <= out.back().end)
      out.back().end = std::max(out.back().end, r.end);
    else
      out.push_back(r);
  }
  return out;
}

}  // namespace

void ByteMap::claim(std::uint64_t start, std::uint64_t end, User user, std::uint32_t index) {
  end = std::min(end, size_);
  // A claim that is empty, or lies wholly past the end, is dropped without a trace.
  if (start >= end) return;
  claims_.push_back({{start, end}, user, index});
}

void ByteMap::drop(const std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  std::vector<bool> dropped(claims_.size());
  // Spans are indices in claim order, so drop has to come before seal reorders the claims.
  for (const auto& [first, last] : spans) std::fill(dropped.begin() + first, dropped.begin() + last, true);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < claims_.size(); ++i)
    if (!dropped[i]) claims_[kept++] = claims_[i];
  claims_.resize(kept);
}

std::vector<Range> ByteMap::unclaimed(std::uint64_t from) const {
  std::vector<Range> all;
  all.reserve(claims_.size());
  for (const Claim& c : claims_) all.push_back(c.range);
  std::vector<Range> gaps;
  std::uint64_t at = from;
  for (const Range& r : merged(std::move(all))) {
    if (r.end <= at) continue;
    // With size 20, claims {2,5},{8,10} and from 0, this yields {0,2},{5,8},{10,20}.
    if (r.start > at) gaps.push_back({at, r.start});
    at = std::max(at, r.end);
  }
  if (at < size_) gaps.push_back({at, size_});
  return gaps;
}

void ByteMap::seal() {
  std::ranges::sort(claims_, [](const Claim& a, const Claim& b) {
    return a.range.start != b.range.start ? a.range.start < b.range.start : a.range.end < b.range.end;
  });
  std::uint64_t reached = 0;  // the furthest end of the claims before
  reach_.resize(claims_.size());
  for (std::size_t i = 0; i < claims_.size(); ++i) {
    Claim& c = claims_[i];
    // After the sort, checking only the next claim is enough: every later one starts no earlier
    // than it.
    c.alone = c.range.start >= reached && (i + 1 == claims_.size() || claims_[i + 1].range.start >= c.range.end);
    reached = std::max(reached, c.range.end);
    // anyOver walks back from r.end and stops once no earlier claim reaches past r.start.
    reach_[i] = reached;
  }
  std::vector<Range> all;
  all.reserve(claims_.size());
  for (const Claim& c : claims_) all.push_back(c.range);
  claimed_ = merged(std::move(all));
  // When claims run to the end, the last unclaimed stretch ends where the final merged run starts,
  // which is 0 if every byte is claimed.
  if (claimed_.empty() || claimed_.back().end < size_)
    unclaimedEnd_ = size_;
  else
    unclaimedEnd_ = claimed_.back().start;
}

std::vector<Range> ByteMap::freed(std::vector<Range> used) const {
  const std::vector<Range> kept = merged(std::move(used));
  std::vector<Range> out;
  auto k = kept.begin();
  for (Range r : claimed_) {
    while (k != kept.end() && k->end <= r.start) ++k;
    for (auto u = k; u != kept.end() && u->start < r.end; ++u) {
      // Claimed {0,10} with used {2,4} yields {0,2},{4,10}.
      if (u->start > r.start) out.push_back({r.start, u->start});
      r.start = std::max(r.start, u->end);
    }
    if (r.start < r.end) out.push_back(r);
  }
  return out;
}

std::uint64_t Room::take(std::uint64_t size) {
  for (Range& r : freed_) {
    // An odd start rounds up: range {5,12} with size 6 gives offset 6 and leaves {12,12}.
    const std::uint64_t at = r.start + (r.start & 1);
    if (at + size <= r.end) {
      r.start = at + size;
      return at;
    }
  }
  // Space appended at the end also starts at an even offset, after one zero byte of padding.
  if (data_.size() % 2) data_ += '\0';
  const std::uint64_t at = data_.size();
  data_.resize(static_cast<std::size_t>(at + size), '\0');
  return at;
}

}  // namespace jpegmeta::detail
