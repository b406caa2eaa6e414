// Helpers of the EXIF tests: payloads built byte by byte, standard output caught, entries
// compared field by field, and the same blocks as Exiv2 sees them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <exiv2/exiv2.hpp>

#include "jpegmeta/exif.h"
#include "tests/jpegmeta/camera_exif.h"

namespace jpegmeta {
inline void PrintTo(const Value& v, std::ostream* os) { *os << repr(v); }
}  // namespace jpegmeta

namespace exif_test {

using vexilo_test::camera_exif;

// The names every EXIF test uses, for the tests' `using namespace exif_test`.
using jpegmeta::Bytes;
using jpegmeta::Exif;
using jpegmeta::Value;
using namespace std::string_literals;

// The two byte orders, as a block's mark and as Exiv2 names them.
struct Order {
  Bytes mark;
  Exiv2::ByteOrder exiv2;
};
inline const std::vector<Order> orders{{"MM", Exiv2::bigEndian}, {"II", Exiv2::littleEndian}};

// Exiv2 speaks only where a test listens for its warnings (Exiv2Warnings).
inline const int exiv2_quiet = [] {
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  return 0;
}();

// The TIFF header and an empty IFD0 at 8 in the order of mark, then `extra` at TIFF offset 14.
inline Bytes empty_payload(const Bytes& mark, const Bytes& extra = "") {
  return "Exif\0\0"s + mark + jpegmeta::setNr(42, 2, mark) + jpegmeta::setNr(8, 4, mark) + "\0\0\0\0\0\0"s + extra;
}

// --- payloads built byte by byte ---

inline Bytes nr(std::uint64_t n, int width, const Bytes& mark) { return jpegmeta::setNr(n, width, mark); }

inline Bytes entry(const Bytes& mark, std::uint16_t tag, std::uint16_t type, std::uint32_t count, const Bytes& field) {
  return nr(tag, 2, mark) + nr(type, 2, mark) + nr(count, 4, mark) + field + Bytes(4 - field.size(), '\0');
}

inline Bytes offset(const Bytes& mark, std::uint32_t at) { return nr(at, 4, mark); }

// "Exif\0\0", the header with IFD0 at `ifd0`, then `body` from TIFF offset 8 on.
inline Bytes payload(const Bytes& mark, const Bytes& body, std::uint32_t ifd0 = 8) {
  return "Exif\0\0"s + mark + nr(42, 2, mark) + nr(ifd0, 4, mark) + body;
}

// A directory: count, entries, and (for IFD0) the next-directory offset.
inline Bytes directory(const Bytes& mark, const std::vector<Bytes>& entries, std::optional<std::uint32_t> next) {
  Bytes d = nr(entries.size(), 2, mark);
  for (const Bytes& e : entries) d += e;
  if (next) d += offset(mark, *next);
  return d;
}

// IFD0 with its value behind ten unused bytes, then IFD1 with a resolution out of line and
// a thumbnail. The resolution stands in the tail or, as some writers place it, in those
// unused bytes before IFD1.
inline Bytes payload_with_thumbnail(const Bytes& mark, const Bytes& thumbnail, bool resolution_before_ifd1 = false) {
  const std::uint32_t ifd0 = 8, make = ifd0 + 2 + 12 + 4, ifd1 = make + 6 + 10;
  const std::uint32_t after_ifd1 = ifd1 + 2 + 4 * 12 + 4;
  const std::uint32_t resolution = resolution_before_ifd1 ? make + 6 : after_ifd1;
  const std::uint32_t thumb = resolution_before_ifd1 ? after_ifd1 : after_ifd1 + 8;
  const Bytes value = nr(300, 4, mark) + nr(1, 4, mark);
  return payload(mark, directory(mark, {entry(mark, 271, 2, 6, offset(mark, make))}, ifd1) + "Canon\0"s +
                           (resolution_before_ifd1 ? value + "\x55\x55"s : Bytes(10, '\x55')) +
                           directory(mark,
                                     {entry(mark, 0x0103, 3, 1, nr(6, 2, mark)),
                                      entry(mark, 0x011A, 5, 1, offset(mark, resolution)),
                                      entry(mark, 0x0201, 4, 1, offset(mark, thumb)),
                                      entry(mark, 0x0202, 4, 1, offset(mark, thumbnail.size()))},
                                     0) +
                           (resolution_before_ifd1 ? "" : value) + thumbnail);
}

// A block that only gives entries their byte order and TIFF data.
inline jpegmeta::Exif parent_block(const Bytes& mark, const Bytes& extra = "") {
  return jpegmeta::Exif(empty_payload(mark, extra));
}

// Everything written to std::cout while it lives.
class CoutCapture {
 public:
  CoutCapture() : old_(std::cout.rdbuf(out_.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(old_); }
  std::string text() const { return out_.str(); }
  std::vector<std::string> lines() const {
    std::vector<std::string> all;
    std::istringstream in(out_.str());
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  }

 private:
  std::ostringstream out_;
  std::streambuf* old_;
};

inline bool is_pointer(const jpegmeta::Tag& t) {
  const auto n = t.number();
  return n == jpegmeta::pointer::EXIF || n == jpegmeta::pointer::GPS || n == jpegmeta::pointer::INTEROP;
}

// The entries of a list in ascending tag order, those of one tag in list order: the order a
// rebuild writes entries added to a directory in tag order among those read there.
inline std::vector<jpegmeta::Tag> by_tag(jpegmeta::Exif::Ifd list) {
  std::ranges::stable_sort(list, {}, &jpegmeta::Tag::number);
  return list;
}

// Two lists hold the same entries, taken in tag order: pointer entries by id alone (a rebuild
// writes their offsets), every other entry by id, type, count, value bytes (an inline field is
// four bytes once written) and, unless `a` holds values as given rather than as read, the
// decoded value.
inline void expect_same_entries(const jpegmeta::Exif::Ifd& a_list, const jpegmeta::Exif::Ifd& b_list,
                                bool values = true) {
  const std::vector<jpegmeta::Tag> a = by_tag(a_list), b = by_tag(b_list);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i].niceID());
    EXPECT_EQ(a[i].id, b[i].id);
    if (is_pointer(a[i])) continue;
    EXPECT_EQ(a[i].type, b[i].type);
    EXPECT_EQ(a[i].count, b[i].count);
    auto field = [](const jpegmeta::Tag& t) {
      return t.valueFlat.size() < 4 ? t.valueFlat + Bytes(4 - t.valueFlat.size(), '\0') : t.valueFlat;
    };
    EXPECT_EQ(field(a[i]), field(b[i]));
    if (values) {
      EXPECT_EQ(a[i].value, b[i].value);
    }
  }
}

inline void expect_same_block(const jpegmeta::Exif& a, const jpegmeta::Exif& b, bool values = true) {
  const auto la = a.ifds();
  const auto lb = b.ifds();
  for (std::size_t i = 0; i < la.size(); ++i) {
    SCOPED_TRACE(a.ifdName(*la[i]));
    expect_same_entries(*la[i], *lb[i], values);
  }
}

// One entry as both libraries name it: Exiv2 group ("Image", "Photo", "GPSInfo", "Iop"),
// tag number, type, count and the value bytes.
struct Seen {
  std::string group;
  std::uint16_t tag;
  std::uint64_t type;
  std::uint64_t count;
  Bytes bytes;
  bool operator==(const Seen&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << s.group << " 0x" << std::hex << s.tag << std::dec << " type " << s.type << " count " << s.count << " "
            << jpegmeta::repr(s.bytes);
}

inline bool exiv2_pointer(std::uint16_t tag) {
  return tag == jpegmeta::pointer::EXIF || tag == jpegmeta::pointer::GPS || tag == jpegmeta::pointer::INTEROP;
}

// Our four lists, pointer entries left out (Exiv2 keeps the directory structure to itself).
inline std::vector<Seen> seen_by_us(const jpegmeta::Exif& block) {
  static const char* groups[] = {"Image", "Photo", "GPSInfo", "Iop"};
  std::vector<Seen> all;
  const auto lists = block.ifds();
  for (std::size_t i = 0; i < lists.size(); ++i)
    for (const jpegmeta::Tag& t : *lists[i]) {
      if (exiv2_pointer(t.number())) continue;
      all.push_back({groups[i], t.number(), t.type, t.count, t.valueFlat.substr(0, static_cast<std::size_t>(t.len))});
    }
  return all;
}

inline std::vector<Seen> seen_by_exiv2(const Exiv2::ExifData& data, Exiv2::ByteOrder order) {
  std::vector<Seen> all;
  for (const auto& d : data) {
    const std::string group = d.groupName();
    if (group != "Image" && group != "Photo" && group != "GPSInfo" && group != "Iop") continue;
    if (exiv2_pointer(d.tag())) continue;
    Bytes bytes(d.size(), '\0');
    if (!bytes.empty()) d.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), order);
    all.push_back(
        {group, d.tag(), static_cast<std::uint64_t>(d.typeId()), static_cast<std::uint64_t>(d.count()), bytes});
  }
  return all;
}

// What Exiv2 reads from a payload ("Exif\0\0" and TIFF data).
inline Exiv2::ExifData exiv2_decode(const Bytes& payload) {
  Exiv2::ExifData data;
  Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte*>(payload.data()) + 6,
                            static_cast<std::uint32_t>(payload.size() - 6));
  return data;
}

// The payload Exiv2 writes for data.
inline Bytes exiv2_encode(const Exiv2::ExifData& data, Exiv2::ByteOrder order) {
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, order, data);
  return "Exif\0\0"s + Bytes(blob.begin(), blob.end());
}

// What Exiv2 warns about while it lives; outside it Exiv2 stays silent.
class Exiv2Warnings {
 public:
  Exiv2Warnings() {
    seen().clear();
    Exiv2::LogMsg::setHandler(&record);
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
  }
  ~Exiv2Warnings() {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::LogMsg::setHandler(&Exiv2::LogMsg::defaultHandler);
  }
  Exiv2Warnings(const Exiv2Warnings&) = delete;
  Exiv2Warnings& operator=(const Exiv2Warnings&) = delete;

  std::vector<std::string> lines() const { return seen(); }

 private:
  static std::vector<std::string>& seen() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void record(int, const char* text) { seen().emplace_back(text); }
};

inline Bytes exiv2_thumbnail(const Exiv2::ExifData& data) {
  Exiv2::ExifThumbC thumb(data);
  Exiv2::DataBuf buf = thumb.copy();
  return Bytes(reinterpret_cast<const char*>(buf.pData_), static_cast<std::size_t>(buf.size_));
}

inline std::vector<Seen> sorted(std::vector<Seen> all) {
  std::ranges::sort(all, [](const Seen& a, const Seen& b) {
    return std::tie(a.group, a.tag, a.type, a.count, a.bytes) < std::tie(b.group, b.tag, b.type, b.count, b.bytes);
  });
  return all;
}

}  // namespace exif_test
