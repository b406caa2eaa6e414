// What a rewrite of a block read from data keeps, moves and clears, judged by Exiv2: IFD1's
// values and thumbnail, entries of types the lists do not hold, and the bytes of what was
// removed.
#include <gtest/gtest.h>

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
        {"IFD0 grown, so moved",
         [](Exif& b) { b.setDescription("a description"); },
         {271, 0xC000, 0xC001, 0x8769, 305, 270}},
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

TEST(ExifRewrite, ARemovedDirectoryLeavesNoByteOfItsValues) {
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    const Bytes original = exiv2_encode(camera_exif(small_thumbnail), o.exiv2);
    const Bytes latitude = rationals({{51, 1}, {30, 1}, {2650, 100}}, o.mark);
    ASSERT_NE(original.find(latitude), Bytes::npos);

    Exif b(original);
    ASSERT_FALSE(b.gps.empty());
    std::erase_if(b.ifd0, [](const jpegmeta::Tag& t) { return t.number() == jpegmeta::pointer::GPS; });
    b.gps.clear();
    const Bytes rebuilt = b.binary();
    EXPECT_EQ(rebuilt.find(latitude), Bytes::npos);
    EXPECT_EQ(rebuilt.find(nr(2, 2, o.mark) + nr(5, 2, o.mark) + nr(3, 4, o.mark)), Bytes::npos);  // its entry
    const Exiv2Warnings warnings;
    const Exiv2::ExifData after = exiv2_decode(rebuilt);
    EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
    EXPECT_EQ(exiv2_text(after, "Exif.GPSInfo.GPSLatitude"), "(none)");
    EXPECT_EQ(exiv2_text(after, "Exif.Photo.UserComment"), "charset=Ascii a holiday");
    EXPECT_EQ(exiv2_thumbnail(after), small_thumbnail);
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

}  // namespace
