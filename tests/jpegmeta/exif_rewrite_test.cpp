// What a rewrite of a block read from data keeps, moves and clears, judged by Exiv2: IFD1's
// values and thumbnail, entries of types the lists do not hold, and the bytes of what was
// removed.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <exiv2/exiv2.hpp>

#include "jpegmeta/exif.h"
#include "tests/jpegmeta/exif_fixtures.h"

using namespace exif_test;

namespace {

std::string exiv2_text(const Exiv2::ExifData& data, const char* key) {
  auto it = data.findKey(Exiv2::ExifKey(key));
  return it == data.end() ? "(none)" : it->toString();
}

// The tag numbers of the directory at `at` of the TIFF data in payload, in their order.
std::vector<std::uint16_t> tags_at(const Bytes& payload, std::uint64_t at, const Bytes& mark) {
  const std::string_view tiff = std::string_view(payload).substr(6);
  std::vector<std::uint16_t> tags;
  const std::uint64_t n = jpegmeta::getNr(tiff.substr(at, 2), mark);
  for (std::uint64_t i = 0; i < n; ++i)
    tags.push_back(static_cast<std::uint16_t>(jpegmeta::getNr(tiff.substr(at + 2 + 12 * i, 2), mark)));
  return tags;
}

std::uint64_t ifd0_at(const Bytes& payload, const Bytes& mark) { return jpegmeta::getNr(payload.substr(10, 4), mark); }

const Bytes small_thumbnail = "\xFF\xD8 a small picture \xFF\xD9"s;

// IFD0 and IFD1 read some of their values from the same bytes. In the first block both
// resolutions name one 72/1; in the second IFD1's resolution overlaps the end of the make
// and the start of IFD0's resolution.
Bytes shared_with_ifd1(const Bytes& m, bool overlapping) {
  const std::uint32_t ifd0 = 8, values = ifd0 + 2 + 2 * 12 + 4;
  const std::uint32_t make = values, resolution = make + 12, ifd1 = resolution + 8, thumb = ifd1 + 2 + 3 * 12 + 4;
  const std::uint32_t ifd1_resolution = overlapping ? make + 8 : resolution;
  return payload(
      m, directory(m, {entry(m, 271, 2, 12, offset(m, make)), entry(m, 282, 5, 1, offset(m, resolution))}, ifd1) +
             "Canon EOS 5\0"s + nr(72, 4, m) + nr(1, 4, m) +
             directory(m,
                       {entry(m, 0x011A, 5, 1, offset(m, ifd1_resolution)), entry(m, 0x0201, 4, 1, offset(m, thumb)),
                        entry(m, 0x0202, 4, 1, offset(m, small_thumbnail.size()))},
                       0) +
             small_thumbnail);
}

TEST(ExifRewrite, AValueIfd1SharesOrOverlapsIsNeverWrittenOver) {
  for (const Order& o : orders) {
    for (const bool overlapping : {false, true}) {
      SCOPED_TRACE(o.mark + (overlapping ? " overlapping" : " shared"));
      const Bytes original = shared_with_ifd1(o.mark, overlapping);
      const Exiv2::ExifData before = exiv2_decode(original);
      ASSERT_EQ(exiv2_thumbnail(before), small_thumbnail);
      const std::string ifd1_resolution = exiv2_text(before, "Exif.Thumbnail.XResolution");
      ASSERT_NE(ifd1_resolution, "(none)");

      Exif b(original);
      b.set(282, Value::list({Value::pair(300, 1)}), b.ifd0, 5);  // fits where 72/1 stood
      b.setCameraMake("Nikon");                                   // so does this
      const Bytes rebuilt = b.binary();
      const Exiv2Warnings warnings;
      const Exiv2::ExifData after = exiv2_decode(rebuilt);
      EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
      EXPECT_EQ(exiv2_text(after, "Exif.Image.XResolution"), "300/1");
      EXPECT_EQ(exiv2_text(after, "Exif.Image.Make"), "Nikon");
      EXPECT_EQ(exiv2_text(after, "Exif.Thumbnail.XResolution"), ifd1_resolution);
      EXPECT_EQ(exiv2_thumbnail(after), small_thumbnail);
    }
  }
}

// An entry typed IFD that leads to eight directories of 200 records each takes more reading
// than the data hold records: IFD1, read after it, is mapped whole all the same, and the value
// it shares with IFD0 is not written over.
TEST(ExifRewrite, Ifd1IsMappedWholeHoweverFarPassedOverEntriesLead) {
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    const Bytes& m = o.mark;
    const std::uint32_t ifd0 = 8, resolution = ifd0 + 2 + 2 * 12 + 4, offsets = resolution + 8;
    const std::uint32_t records = offsets + 8 * 4, ifd1 = records + 220 * 12, thumb = ifd1 + 2 + 3 * 12 + 4;
    Bytes pointers, many;
    for (std::uint32_t k = 0; k < 8; ++k) pointers += offset(m, records + 12 * k);
    for (int k = 0; k < 220; ++k) many += entry(m, 200, 0, 0, "");  // each reads as a count of 200
    const Bytes original = payload(
        m,
        directory(m, {entry(m, 282, 5, 1, offset(m, resolution)), entry(m, 0xC002, 13, 8, offset(m, offsets))}, ifd1) +
            nr(72, 4, m) + nr(1, 4, m) + pointers + many +
            directory(m,
                      {entry(m, 0x011A, 5, 1, offset(m, resolution)), entry(m, 0x0201, 4, 1, offset(m, thumb)),
                       entry(m, 0x0202, 4, 1, offset(m, small_thumbnail.size()))},
                      0) +
            small_thumbnail);
    ASSERT_EQ(exiv2_text(exiv2_decode(original), "Exif.Thumbnail.XResolution"), "72/1");
    Exif b(original);
    b.set(282, Value::list({Value::pair(300, 1)}), b.ifd0, 5);
    const Exiv2::ExifData after = exiv2_decode(b.binary());
    EXPECT_EQ(exiv2_text(after, "Exif.Image.XResolution"), "300/1");
    EXPECT_EQ(exiv2_text(after, "Exif.Thumbnail.XResolution"), "72/1");
    EXPECT_EQ(exiv2_thumbnail(after), small_thumbnail);
  }
}

// IFD0 holds a FLOAT, a DOUBLE and an EXIF pointer typed IFD (13): the lists pass them over,
// the block keeps them.
Bytes with_unlisted_entries(const Bytes& m) {
  const std::uint32_t ifd0 = 8, values = ifd0 + 2 + 5 * 12 + 4;
  const std::uint32_t make = values, doubles = make + 6, exif_dir = doubles + 16, date = exif_dir + 2 + 12 + 4;
  const Bytes one_and_a_half = m == "MM" ? "\x3F\xC0\0\0"s : "\0\0\xC0\x3F"s;
  auto double_of = [&](const Bytes& big_endian) {
    return m == "MM" ? big_endian : Bytes(big_endian.rbegin(), big_endian.rend());
  };
  return payload(m, directory(m,
                              {entry(m, 271, 2, 6, offset(m, make)), entry(m, 0xC000, 11, 1, one_and_a_half),
                               entry(m, 0xC001, 12, 2, offset(m, doubles)),
                               entry(m, 0x8769, 13, 1, offset(m, exif_dir)), entry(m, 305, 2, 4, "abc\0"s)},
                              0) +
                        "Canon\0"s + double_of("\x40\x09\x21\xFB\x54\x44\x2D\x18"s) +
                        double_of("\xC0\x00\x00\x00\x00\x00\x00\x00"s) +
                        directory(m, {entry(m, 0x9003, 2, 20, offset(m, date))}, 0) + "2004:05:06 07:08:09\0"s);
}

TEST(ExifRewrite, EntriesOfUnlistedTypesKeepTheirPlacesAndWhatTheyLeadTo) {
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    const Bytes original = with_unlisted_entries(o.mark);
    const Exif read(original);
    ASSERT_EQ(read.ifd0.size(), 2u);  // Make and Software
    ASSERT_TRUE(read.exif.empty());
    EXPECT_EQ(jpegmeta::repr(read.binary()), jpegmeta::repr(original));
    const Exiv2::ExifData before = exiv2_decode(original);
    ASSERT_EQ(exiv2_text(before, "Exif.Photo.DateTimeOriginal"), "2004:05:06 07:08:09");

    struct Case {
      std::string name;
      std::function<void(Exif&)> change;
      std::vector<std::uint16_t> tags;  // IFD0's, in order
    };
    const std::vector<Case> cases{
        {"another entry changed in place", [](Exif& b) { b.setSoftware("xyz"); }, {271, 0xC000, 0xC001, 0x8769, 305}},
        {"IFD0 grown, so moved, the new entry before the first greater tag",
         [](Exif& b) { b.setDescription("a description"); },
         {270, 271, 0xC000, 0xC001, 0x8769, 305}},
        {"an entry before them removed", [](Exif& b) { b.ifd0.erase(b.ifd0.begin()); }, {0xC000, 0xC001, 0x8769, 305}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Exif b = read;
      c.change(b);
      const Bytes rebuilt = b.binary();
      EXPECT_EQ(tags_at(rebuilt, ifd0_at(rebuilt, o.mark), o.mark), c.tags);
      const Exiv2Warnings warnings;
      const Exiv2::ExifData after = exiv2_decode(rebuilt);
      EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
      EXPECT_EQ(exiv2_text(after, "Exif.Image.0xc000"), exiv2_text(before, "Exif.Image.0xc000"));
      EXPECT_EQ(exiv2_text(after, "Exif.Image.0xc001"), exiv2_text(before, "Exif.Image.0xc001"));
      EXPECT_EQ(exiv2_text(after, "Exif.Photo.DateTimeOriginal"), "2004:05:06 07:08:09");
      const Exif back(rebuilt);
      expect_same_block(b, back, false);
    }
  }
}

// The bytes of a value, in the block's order, as they would stand in it.
Bytes rationals(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs, const Bytes& mark) {
  Bytes out;
  for (const auto& [n, d] : pairs) out += nr(n, 4, mark) + nr(d, 4, mark);
  return out;
}

// The GPS directory behind IFD1 and the thumbnail, as some cameras write it: the tail holds
// it and the latitude.
Bytes gps_behind_ifd1(const Bytes& m) {
  const std::uint32_t ifd1 = 8 + 2 + 12 + 4, thumb = ifd1 + 2 + 2 * 12 + 4;
  const std::uint32_t gps = thumb + static_cast<std::uint32_t>(small_thumbnail.size()) + 1,
                      latitude = gps + 2 + 2 * 12 + 4;
  return payload(m,
                 directory(m, {entry(m, 0x8825, 4, 1, offset(m, gps))}, ifd1) +
                     directory(m,
                               {entry(m, 0x0201, 4, 1, offset(m, thumb)),
                                entry(m, 0x0202, 4, 1, offset(m, static_cast<std::uint32_t>(small_thumbnail.size())))},
                               0) +
                     small_thumbnail + "\0"s +
                     directory(m, {entry(m, 1, 2, 2, "N\0"s), entry(m, 2, 5, 3, offset(m, latitude))}, 0) +
                     rationals({{51, 1}, {30, 1}, {2650, 100}}, m));
}

// Whether the tail stays or, with a byte of its thumbnail changed, moves.
TEST(ExifRewrite, ARemovedDirectoryLeavesNoByteOfItsValues) {
  for (const Order& o : orders) {
    const std::vector<std::pair<std::string, Bytes>> blocks{
        {"a camera block as Exiv2 writes it", exiv2_encode(camera_exif(small_thumbnail), o.exiv2)},
        {"GPS behind IFD1", gps_behind_ifd1(o.mark)},
    };
    for (const auto& [name, original] : blocks) {
      for (const bool thumbnail_changed : {false, true}) {
        SCOPED_TRACE(o.mark + " " + name + (thumbnail_changed ? ", thumbnail changed" : ", tail unchanged"));
        const Bytes latitude = rationals({{51, 1}, {30, 1}, {2650, 100}}, o.mark);
        ASSERT_NE(original.find(latitude), Bytes::npos);

        Exif b(original);
        ASSERT_FALSE(b.gps.empty());
        std::erase_if(b.ifd0, [](const jpegmeta::Tag& t) { return t.number() == jpegmeta::pointer::GPS; });
        b.gps.clear();
        Bytes thumbnail = small_thumbnail;
        if (thumbnail_changed) {
          thumbnail[thumbnail.find("small")] = 'S';
          b.ifd1.replace(b.ifd1.find(small_thumbnail), small_thumbnail.size(), thumbnail);
        }
        const Bytes rebuilt = b.binary();
        EXPECT_EQ(rebuilt.find(latitude), Bytes::npos);
        EXPECT_EQ(rebuilt.find(nr(2, 2, o.mark) + nr(5, 2, o.mark) + nr(3, 4, o.mark)), Bytes::npos);  // its entry
        const Exiv2Warnings warnings;
        const Exiv2::ExifData after = exiv2_decode(rebuilt);
        EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
        EXPECT_EQ(exiv2_text(after, "Exif.GPSInfo.GPSLatitude"), "(none)");
        EXPECT_EQ(exiv2_thumbnail(after), thumbnail);
        expect_same_block(b, Exif(rebuilt), false);
      }
    }
  }
}

// A block of 65,000 bytes: IFD0, a MakerNote of 50,000 bytes in the EXIF directory, then IFD1
// and a thumbnail that fill the rest.
Bytes full_block(const Bytes& m, char note_byte, char thumbnail_byte) {
  const std::uint32_t ifd0 = 8, exif_dir = ifd0 + 2 + 2 * 12 + 4, note = exif_dir + 2 + 12 + 4;
  const std::uint32_t note_size = 50'000, ifd1 = note + note_size, thumb = ifd1 + 2 + 2 * 12 + 4;
  const std::uint32_t thumb_size = 65'000 - 6 - thumb;
  return payload(
      m,
      directory(m, {entry(m, 271, 2, 4, "Sun\0"s), entry(m, 0x8769, 4, 1, offset(m, exif_dir))}, ifd1) +
          directory(m, {entry(m, 0x927C, 7, note_size, offset(m, note))}, 0) + Bytes(note_size, note_byte) +
          directory(m, {entry(m, 0x0201, 4, 1, offset(m, thumb)), entry(m, 0x0202, 4, 1, offset(m, thumb_size))}, 0) +
          "\xFF\xD8"s + Bytes(thumb_size - 4, thumbnail_byte) + "\xFF\xD9"s);
}

TEST(ExifRewrite, WhatIsRemovedLeavesTheBlockAndItsRoomIsTakenAgain) {
  const Bytes description(9'000, 'd');  // fits only in the room the thumbnail leaves
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    const Bytes original = full_block(o.mark, 'N', 'T');
    ASSERT_EQ(original.size(), 65'000u);
    const Exif read(original);
    ASSERT_EQ(exiv2_thumbnail(exiv2_decode(original)).size(), original.size() - original.find("\xFF\xD8"s));

    Exif no_thumbnail = read;
    no_thumbnail.ifd1.clear();
    const Bytes smaller = no_thumbnail.binary();
    EXPECT_LE(smaller.size(), original.find(Bytes(4, 'N')) + 50'000);
    EXPECT_EQ(smaller.find("TTTT"), Bytes::npos);
    no_thumbnail.setDescription(description);
    const Bytes with_description = no_thumbnail.binary();
    EXPECT_LE(with_description.size(), 65'533u);
    const Exiv2::ExifData after = exiv2_decode(with_description);
    EXPECT_EQ(exiv2_text(after, "Exif.Image.ImageDescription"), description);
    EXPECT_EQ(exiv2_thumbnail(after), "");
    EXPECT_EQ(Exif(with_description).getMakerNote(), Value(Bytes(50'000, 'N')));

    // The MakerNote removed instead: its room takes the description, and none of its bytes stay.
    Exif no_note = read;
    no_note.exif.clear();
    no_note.setDescription(description);
    const Bytes rebuilt = no_note.binary();
    EXPECT_EQ(rebuilt.size(), original.size());
    EXPECT_EQ(rebuilt.find("NNNN"), Bytes::npos);
    const Exiv2::ExifData without_note = exiv2_decode(rebuilt);
    EXPECT_EQ(exiv2_text(without_note, "Exif.Image.ImageDescription"), description);
    EXPECT_EQ(exiv2_thumbnail(without_note), exiv2_thumbnail(exiv2_decode(original)));
  }
}

// The TIFF data of a payload as a reader walks them, apart from the library. A number past the
// end reads as ~0, which no expectation takes.
struct Walked {
  explicit Walked(const Bytes& payload) : tiff(payload.substr(6)), mark(payload.substr(6, 2)) {}
  std::uint64_t number(std::uint64_t at, std::uint64_t width) const {
    return at + width <= tiff.size() ? jpegmeta::getNr(tiff.substr(at, width), mark) : ~std::uint64_t{0};
  }
  std::uint64_t ifd0() const { return number(4, 4); }
  std::uint64_t next(std::uint64_t dir) const { return number(dir + 2 + 12 * number(dir, 2), 4); }
  // The four bytes of the value field of the first entry numbered tag in the directory at dir.
  std::uint64_t field(std::uint64_t dir, std::uint16_t tag) const {
    for (std::uint64_t i = 0, n = number(dir, 2); i < n && i < 1000; ++i)
      if (number(dir + 2 + 12 * i, 2) == tag) return number(dir + 2 + 12 * i + 8, 4);
    return ~std::uint64_t{0};
  }
  Bytes bytes(std::uint64_t at, std::uint64_t n) const { return at < tiff.size() ? tiff.substr(at, n) : ""; }
  Bytes tiff, mark;
};

// Zero bytes that nothing uses are room, as the bytes of what a rewrite removes are, so that
// the room one rewrite clears is room again once its output is read; unused bytes that are not
// zero stay where they are.
TEST(ExifRewrite, ZeroBytesNothingUsesAreRoomAndOtherUnusedBytesStay) {
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    const Bytes& m = o.mark;
    // IFD0 and the make, then 40 zero bytes, 8 bytes of something unknown and 20 zero bytes.
    const std::uint32_t make = 8 + 2 + 12 + 4, zeros = make + 6, unknown = zeros + 40;
    const Bytes original = payload(m, directory(m, {entry(m, 271, 2, 6, offset(m, make))}, 0) + "Canon\0"s +
                                          Bytes(40, '\0') + Bytes(8, '\x55') + Bytes(20, '\0'));
    struct Case {
      std::string name;
      std::size_t make_size;
      std::uint64_t at;  // where the make stands then
      std::size_t tiff;  // the TIFF data's size then
    };
    const std::vector<Case> cases{
        {"a make that fits its old place and the zero bytes behind it", 30, make, unknown + 8},
        {"a make that fits nowhere but behind the data", 50, unknown + 8, unknown + 8 + 50},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Exif b(original);
      const Bytes text(c.make_size - 1, 'n');
      b.setCameraMake(text);
      const Bytes rebuilt = b.binary();
      const Walked w(rebuilt);
      EXPECT_EQ(w.field(w.ifd0(), 271), c.at);
      EXPECT_EQ(w.tiff.size(), c.tiff);  // the zero bytes at the end are cut
      EXPECT_EQ(w.bytes(unknown, 8), Bytes(8, '\x55'));
      EXPECT_EQ(Exif(rebuilt).getCameraMake(), Value(text));
      const Exiv2Warnings warnings;
      EXPECT_EQ(exiv2_text(exiv2_decode(rebuilt), "Exif.Image.Make"), text);
      EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
    }
  }
}

// Directories that end the data: an EXIF directory without the four bytes of its next offset,
// IFD1 without them or with two of them, and IFD1 whose last entry is cut short. IFD0 grows, so
// it is written behind them: they are made whole first, so that no reader takes it for their
// next offset or their entries.
TEST(ExifRewrite, ADirectoryThatEndsTheDataIsMadeWholeBeforeAnythingIsAppended) {
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    const Bytes& m = o.mark;
    const std::uint32_t make = 8 + 2 + 2 * 12 + 4, date = make + 6, exif_dir = date + 20;
    const Bytes exif_last = payload(
        m, directory(m, {entry(m, 271, 2, 6, offset(m, make)), entry(m, 0x8769, 4, 1, offset(m, exif_dir))}, 0) +
               "Canon\0"s + "2004:05:06 07:08:09\0"s +
               directory(m, {entry(m, 0x9003, 2, 20, offset(m, date))}, std::nullopt));
    const std::uint32_t thumb = 8 + 2 + 12 + 4, ifd1 = thumb + static_cast<std::uint32_t>(small_thumbnail.size()) + 1;
    const Bytes thumbnail_records =
        entry(m, 0x0201, 4, 1, offset(m, thumb)) +
        entry(m, 0x0202, 4, 1, offset(m, static_cast<std::uint32_t>(small_thumbnail.size())));
    auto ifd1_last = [&](const Bytes& ifd1_bytes) {
      return payload(m, directory(m, {entry(m, 271, 2, 4, "Sun\0"s)}, ifd1) + small_thumbnail + "\0"s + ifd1_bytes);
    };
    struct Case {
      std::string name;
      Bytes original;
      bool exif;                   // the EXIF directory ends the data, else IFD1
      std::uint64_t ifd1_entries;  // as written
    };
    const std::vector<Case> cases{
        {"an EXIF directory without its next offset", exif_last, true, 0},
        {"IFD1 without its next offset", ifd1_last(nr(2, 2, m) + thumbnail_records), false, 2},
        {"IFD1 with two bytes of its next offset", ifd1_last(nr(2, 2, m) + thumbnail_records + "\x7F\x7F"s), false, 2},
        {"IFD1's third entry cut short",
         ifd1_last(nr(3, 2, m) + thumbnail_records + entry(m, 0x011A, 5, 1, offset(m, 8)).substr(0, 5)), false, 2},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Exif b(c.original);
      b.setDescription(Bytes(40, 'd'));
      const Bytes rebuilt = b.binary();
      const Walked w(rebuilt);
      ASSERT_GE(w.ifd0(), c.original.size() - 6);  // IFD0 stands behind the old data
      const Exiv2Warnings warnings;
      const Exiv2::ExifData after = exiv2_decode(rebuilt);
      EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
      EXPECT_EQ(exiv2_text(after, "Exif.Image.ImageDescription"), Bytes(40, 'd'));
      if (c.exif) {
        EXPECT_EQ(w.next(w.field(w.ifd0(), 0x8769)), 0u);
        EXPECT_EQ(exiv2_text(after, "Exif.Photo.DateTimeOriginal"), "2004:05:06 07:08:09");
      } else {
        const std::uint64_t at = w.next(w.ifd0());
        EXPECT_EQ(at, ifd1);
        EXPECT_EQ(w.number(at, 2), c.ifd1_entries);
        EXPECT_EQ(w.next(at), 0u);
        EXPECT_EQ(exiv2_thumbnail(after), small_thumbnail);
      }
      expect_same_block(b, Exif(rebuilt), false);
    }
  }
}

// IFD1 with a DOUBLE out of line, an entry typed IFD that leads to a directory of its own, and a
// thumbnail, all behind IFD1.
Bytes ifd1_with_unlisted_entries(const Bytes& m) {
  const std::uint32_t make = 8 + 2 + 12 + 4, ifd1 = make + 6, doubles = ifd1 + 2 + 4 * 12 + 4, sub = doubles + 8;
  const std::uint32_t model = sub + 2 + 12 + 4, thumb = model + 10;
  return payload(
      m, directory(m, {entry(m, 271, 2, 6, offset(m, make))}, ifd1) + "Canon\0"s +
             directory(m,
                       {entry(m, 0xC000, 12, 1, offset(m, doubles)), entry(m, 0x014A, 13, 1, offset(m, sub)),
                        entry(m, 0x0201, 4, 1, offset(m, thumb)),
                        entry(m, 0x0202, 4, 1, offset(m, static_cast<std::uint32_t>(small_thumbnail.size())))},
                       0) +
             "\x40\x09\x21\xFB\x54\x44\x2D\x18"s + directory(m, {entry(m, 0x0110, 2, 10, offset(m, model))}, 0) +
             "PowerShot\0"s + small_thumbnail);
}

// The caller changes a byte of the thumbnail and the make grows, so the tail moves: every
// offset it holds moves with it, whatever its entry's type, and so do those of the directory
// its IFD-typed entry leads to.
TEST(ExifRewrite, AChangedTailMovesEveryOffsetItHolds) {
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    Exif b(ifd1_with_unlisted_entries(o.mark));
    Bytes thumbnail = small_thumbnail;
    thumbnail[thumbnail.find("small")] = 'S';
    b.ifd1.replace(b.ifd1.find(small_thumbnail), small_thumbnail.size(), thumbnail);
    b.setCameraMake("a maker's name that no longer fits in six bytes");
    const Bytes rebuilt = b.binary();

    const Walked w(rebuilt);
    const std::uint64_t ifd1 = w.next(w.ifd0());
    EXPECT_EQ(w.bytes(w.field(ifd1, 0xC000), 8), "\x40\x09\x21\xFB\x54\x44\x2D\x18"s);
    const std::uint64_t sub = w.field(ifd1, 0x014A);
    EXPECT_EQ(w.bytes(w.field(sub, 0x0110), 10), "PowerShot\0"s);
    EXPECT_EQ(w.bytes(w.field(ifd1, 0x0201), thumbnail.size()), thumbnail);
    const Exiv2Warnings warnings;
    const Exiv2::ExifData after = exiv2_decode(rebuilt);
    EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
    EXPECT_EQ(exiv2_thumbnail(after), thumbnail);
    EXPECT_EQ(exiv2_text(after, "Exif.Image.Make"), "a maker's name that no longer fits in six bytes");
  }
}

// Four BYTE entries share one value of 1,000 bytes: four readings that cost 4,000 bytes each,
// within the budget of a block that its thumbnail of 4,000 bytes makes big enough. A rewrite
// that leaves the thumbnail out still reads back, and the entries still share their value.
TEST(ExifRewrite, ABlockARewriteMadeSmallerStillReadsBack) {
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    const Bytes& m = o.mark;
    const std::uint32_t value = 8 + 2 + 4 * 12 + 4, ifd1 = value + 1000, thumb = ifd1 + 2 + 2 * 12 + 4;
    std::vector<Bytes> sharing;
    for (std::uint16_t k = 0; k < 4; ++k) sharing.push_back(entry(m, 0xC100 + k, 1, 1000, offset(m, value)));
    const Bytes original = payload(
        m, directory(m, sharing, ifd1) + Bytes(1000, 'v') +
               directory(m, {entry(m, 0x0201, 4, 1, offset(m, thumb)), entry(m, 0x0202, 4, 1, offset(m, 4000))}, 0) +
               "\xFF\xD8"s + Bytes(3996, 't') + "\xFF\xD9"s);
    const Exif read(original);
    for (const bool described : {false, true}) {
      SCOPED_TRACE(described ? "with a description" : "the thumbnail left out alone");
      Exif b = read;
      b.ifd1.clear();
      if (described) b.setDescription("an ad page");
      const Bytes rebuilt = b.binary();
      std::optional<Exif> back;
      ASSERT_NO_THROW(back.emplace(rebuilt));
      for (std::uint16_t k = 0; k < 4; ++k) EXPECT_EQ(back->getEntries(0xC100 + k).at(0)->valueFlat, Bytes(1000, 'v'));
      const Walked w(rebuilt);
      EXPECT_EQ(w.field(w.ifd0(), 0xC103), value);
      EXPECT_EQ(rebuilt.find("tttt"), Bytes::npos);
      const Exiv2Warnings warnings;
      EXPECT_EQ(exiv2_thumbnail(exiv2_decode(rebuilt)), "");
      EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
    }
  }
}

// TIFF data put together piece by piece, each at the next even offset; a field is patched once
// what it leads to has its place.
class Pieces {
 public:
  explicit Pieces(const Bytes& m) : m_(m), data_(m + nr(42, 2, m) + nr(8, 4, m)) {}
  std::uint32_t put(const Bytes& bytes) {
    if (data_.size() % 2) data_ += '\0';
    const auto at = static_cast<std::uint32_t>(data_.size());
    data_ += bytes;
    return at;
  }
  // A directory with a next offset of 0.
  std::uint32_t dir(const std::vector<Bytes>& entries) { return put(directory(m_, entries, 0)); }
  static std::uint32_t field(std::uint32_t dir, int entry) { return dir + 2 + 12 * entry + 8; }
  void patch(std::uint32_t at, std::uint32_t value) { data_.replace(at, 4, nr(value, 4, m_)); }
  Bytes payload() const { return "Exif\0\0"s + data_; }

 private:
  Bytes m_, data_;
};

// Every value Exiv2 reads, by key, but the description.
std::map<std::string, std::string> exiv2_values(const Bytes& payload) {
  std::map<std::string, std::string> all;
  for (const auto& d : exiv2_decode(payload))
    if (d.key() != "Exif.Image.ImageDescription") all[d.key()] = d.toString();
  return all;
}

// A block whose 64 zero bytes at `zeros` one thing uses.
struct Used {
  Bytes payload;
  std::uint32_t zeros;
};

// What follows the zero bytes.
enum class After { nothing, other_bytes, ifd1 };

// IFD0 with a make and an EXIF pointer, and the EXIF directory with a maker note of the bytes
// that `note` gives for the offset where the note stands; IFD1, where it follows, holds a
// resolution unit of 2.
Used with_maker_note(const Bytes& m, const Bytes& make, std::uint32_t note_size,
                     const std::function<Bytes(std::uint32_t note_at)>& note, After after) {
  Pieces p(m);
  const std::uint32_t ifd0 = p.dir(
      {entry(m, 271, 2, static_cast<std::uint32_t>(make.size()), offset(m, 0)), entry(m, 0x8769, 4, 1, offset(m, 0))});
  p.patch(Pieces::field(ifd0, 0), p.put(make));
  const std::uint32_t exif = p.dir({entry(m, 0x927C, 7, note_size, offset(m, 0))});
  p.patch(Pieces::field(ifd0, 1), exif);
  const std::uint32_t note_at = p.put("");
  p.patch(Pieces::field(exif, 0), note_at);
  p.put(note(note_at));
  const std::uint32_t zeros = p.put(Bytes(64, '\0'));
  if (after == After::other_bytes) p.put(Bytes(8, '\x55'));
  if (after == After::ifd1) p.patch(ifd0 + 2 + 2 * 12, p.dir({entry(m, 0x0128, 3, 1, nr(2, 2, m))}));
  return {p.payload(), zeros};
}

// A maker note that is a directory at its start, offsets from the block's TIFF header, whose
// one entry's value lies behind it.
Used canon_note(const Bytes& m, bool at_end) {
  return with_maker_note(
      m, "Canon\0"s, 18,
      [&](std::uint32_t at) { return directory(m, {entry(m, 0x0001, 7, 64, offset(m, at + 18))}, 0); },
      at_end ? After::nothing : After::other_bytes);
}

// A maker note behind an identifier and a TIFF header of its own, offsets from that header, whose
// value begins with the note's last four bytes and takes the zero bytes behind it.
Used nikon_note(const Bytes& m, After after = After::other_bytes) {
  return with_maker_note(
      m, "NIKON CORPORATION\0"s, 40,
      [&](std::uint32_t) {
        return "Nikon\0\x02\x10\0\0"s + m + nr(42, 2, m) + nr(8, 4, m) +
               directory(m, {entry(m, 0x0E22, 7, 4 + 64, offset(m, 8 + 18))}, 0) + Bytes(4, '\0');
      },
      after);
}

// The zero bytes, followed by others, are what the only entry of a directory leads to.
Used through_directory(const Bytes& m, std::uint16_t tag, std::uint16_t type) {
  Pieces p(m);
  const std::uint32_t ifd0 = p.dir({entry(m, tag, type, 1, offset(m, 0))});
  const std::uint32_t sub = p.dir({entry(m, 0xC000, 7, 64, offset(m, 0))});
  p.patch(Pieces::field(ifd0, 0), sub);
  const std::uint32_t zeros = p.put(Bytes(64, '\0'));
  p.patch(Pieces::field(sub, 0), zeros);
  p.put(Bytes(8, '\x55'));
  return {p.payload(), zeros};
}

// The zero bytes are image data that IFD0's offsets and byte counts name.
Used image_data(const Bytes& m, std::uint16_t offsets, std::uint16_t counts) {
  Pieces p(m);
  const std::uint32_t ifd0 = p.dir({entry(m, offsets, 4, 1, offset(m, 0)), entry(m, counts, 4, 1, offset(m, 64))});
  const std::uint32_t zeros = p.put(Bytes(64, '\0'));
  p.patch(Pieces::field(ifd0, 0), zeros);
  p.put(Bytes(8, '\x55'));
  return {p.payload(), zeros};
}

// Zero bytes that the data use are never room: a rewrite that must move IFD0 and place a new
// description leaves them where and as they were, and Exiv2 reads every other value as before.
// Where a maker note has no directory that can be found, no zero byte is known to be free.
TEST(ExifRewrite, ZeroBytesTheDataUseAreNeverRoom) {
  struct Case {
    std::string name;
    std::function<Used(const Bytes&)> build;
  };
  const std::vector<Case> cases{
      {"a maker note's value behind it", [](const Bytes& m) { return canon_note(m, false); }},
      {"a maker note's value that ends the data", [](const Bytes& m) { return canon_note(m, true); }},
      {"a maker note's value that straddles its end", [](const Bytes& m) { return nikon_note(m); }},
      {"a directory that SubIFDs lead to", [](const Bytes& m) { return through_directory(m, 0x014A, 4); }},
      {"a directory an IFD-typed entry leads to", [](const Bytes& m) { return through_directory(m, 0xC100, 13); }},
      {"strips", [](const Bytes& m) { return image_data(m, 0x0111, 0x0117); }},
      {"tiles", [](const Bytes& m) { return image_data(m, 0x0144, 0x0145); }},
      {"an unknown entry's value",
       [](const Bytes& m) {
         Pieces p(m);
         const std::uint32_t ifd0 = p.dir({entry(m, 0xC123, 7, 64, offset(m, 0))});
         const std::uint32_t zeros = p.put(Bytes(64, '\0'));
         p.patch(Pieces::field(ifd0, 0), zeros);
         p.put(Bytes(8, '\x55'));
         return Used{p.payload(), zeros};
       }},
      {"a maker note without a directory",
       [](const Bytes& m) {
         return with_maker_note(
             m, "Kodak\0"s, 16, [](std::uint32_t) { return "KDK binary note!"s; }, After::nothing);
       }},
  };
  const Bytes description(39, 'd');
  for (const Order& o : orders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(o.mark + " " + c.name);
      const Used used = c.build(o.mark);
      const Walked before(used.payload);
      ASSERT_EQ(before.bytes(used.zeros, 64), Bytes(64, '\0'));
      Exif b(used.payload);
      b.setDescription(description);
      const Bytes rebuilt = b.binary();
      const Walked after(rebuilt);
      EXPECT_EQ(after.bytes(used.zeros, 64), Bytes(64, '\0'));
      EXPECT_NE(after.ifd0(), before.ifd0());  // it grew, and moved
      EXPECT_EQ(Exif(rebuilt).getDescription(), Value(description));
      EXPECT_EQ(exiv2_values(rebuilt), exiv2_values(used.payload));
      EXPECT_EQ(exiv2_text(exiv2_decode(rebuilt), "Exif.Image.ImageDescription"), description);
    }
  }
}

// The maker note's straddling value is followed by IFD1, whose resolution unit the caller
// changes: the tail moves, and not onto the value's zero bytes.
TEST(ExifRewrite, AChangedTailIsNotWrittenOverAMakerNotesValue) {
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    const Used used = nikon_note(o.mark, After::ifd1);
    Exif b(used.payload);
    ASSERT_EQ(b.ifd1.substr(10, 2), nr(2, 2, o.mark));
    b.ifd1.replace(10, 2, nr(3, 2, o.mark));
    const Bytes rebuilt = b.binary();
    EXPECT_EQ(Walked(rebuilt).bytes(used.zeros, 64), Bytes(64, '\0'));
    const Exiv2::ExifData before = exiv2_decode(used.payload), after = exiv2_decode(rebuilt);
    EXPECT_EQ(exiv2_text(after, "Exif.Nikon3.0x0e22"), exiv2_text(before, "Exif.Nikon3.0x0e22"));
    EXPECT_EQ(exiv2_text(after, "Exif.Thumbnail.ResolutionUnit"), "3");
  }
}

// The four bytes behind the GPS directory read 0; the first of them is also the last byte of the
// make, which reads the directory's entry as its text. They stay the directory's: a grown IFD0
// is not written over them, which a reader would take for a next directory.
TEST(ExifRewrite, TheNextOffsetOfAStayingDirectoryIsNeverRoom) {
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    const Bytes& m = o.mark;
    Pieces p(m);
    const std::uint32_t ifd0 = p.dir({entry(m, 271, 2, 13, offset(m, 0)), entry(m, 0x8825, 4, 1, offset(m, 0))});
    const std::uint32_t gps = p.put(directory(m, {entry(m, 0x0000, 1, 4, "\x02\x02\0\0"s)}, std::nullopt));
    p.patch(Pieces::field(ifd0, 0), gps + 2);
    p.patch(Pieces::field(ifd0, 1), gps);
    p.put(Bytes(64, '\0'));
    p.put(Bytes(8, '\x55'));
    const Bytes original = p.payload();
    Exif b(original);
    b.setDescription("an ad page");
    const Bytes rebuilt = b.binary();
    const Walked w(rebuilt);
    EXPECT_EQ(w.next(gps), 0u);
    EXPECT_EQ(w.bytes(gps, 14), Walked(original).bytes(gps, 14));
    const Exiv2Warnings warnings;
    EXPECT_EQ(exiv2_values(rebuilt), exiv2_values(original));
    EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
  }
}

// IFD1 holds no entries, and its next offset, which leads past the end of the data, is the first
// four bytes of a DOUBLE pair that IFD0 passes over. The field stays as it is: zeros written to
// end it would change the pair.
TEST(ExifRewrite, AFieldLeadingPastTheEndThatAnotherPieceUsesStays) {
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    const Bytes& m = o.mark;
    Pieces p(m);
    const std::uint32_t ifd0 =
        p.put(directory(m, {entry(m, 270, 2, 8, offset(m, 0)), entry(m, 0xC000, 12, 2, offset(m, 0))}, 0));
    p.patch(Pieces::field(ifd0, 0), p.put("old one\0"s));
    const Bytes pair = "\x28\x6b\x49\x6c\x10\x20\x30\x40\x3f\xf0\x00\x00\x00\x00\x00\x01"s;
    const std::uint32_t ifd1 = p.put(nr(0, 2, m) + pair);
    p.patch(Pieces::field(ifd0, 1), ifd1 + 2);
    p.patch(ifd0 + 2 + 2 * 12, ifd1);
    const Bytes original = p.payload();
    Exif b(original);
    b.setDescription("new one");
    const Bytes rebuilt = b.binary();
    EXPECT_EQ(Walked(rebuilt).ifd0(), ifd0);  // edited in place
    EXPECT_EQ(Walked(rebuilt).bytes(ifd1 + 2, 16), pair);
    EXPECT_EQ(exiv2_values(rebuilt), exiv2_values(original));
  }
}

// An entry added to a directory is written where its tag number takes it: after setArtist on a
// camera block without an artist, IFD0 stands in ascending order. The list keeps the order set
// gave it, and the EXIF directory, which gained nothing, keeps its records as they were.
TEST(ExifRewrite, AnAddedEntryIsWrittenInTagOrder) {
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    Exiv2::ExifData data = camera_exif();
    data.erase(data.findKey(Exiv2::ExifKey("Exif.Image.Artist")));
    const Bytes original = exiv2_encode(data, o.exiv2);
    const Walked before(original);
    const std::uint64_t exif_at = before.field(before.ifd0(), 0x8769);
    const std::vector<std::uint16_t> exif_tags = tags_at(original, exif_at, o.mark);
    Exif b(original);
    b.setArtist("a new artist");
    EXPECT_EQ(b.ifd0.back().number(), 315);
    const Bytes rebuilt = b.binary();
    const Walked after(rebuilt);
    const std::vector<std::uint16_t> tags = tags_at(rebuilt, after.ifd0(), o.mark);
    EXPECT_TRUE(std::ranges::is_sorted(tags)) << testing::PrintToString(tags);
    EXPECT_EQ(std::ranges::count(tags, 315), 1);
    EXPECT_EQ(tags_at(rebuilt, after.field(after.ifd0(), 0x8769), o.mark), exif_tags);
    EXPECT_EQ(Exif(rebuilt).getArtist(), Value("a new artist"));
  }
}

}  // namespace
