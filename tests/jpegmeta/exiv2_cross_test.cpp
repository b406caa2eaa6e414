// A second opinion: Exiv2 reads the blocks we write, and we read the blocks Exiv2 writes,
// with the same entries and values.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include <exiv2/exiv2.hpp>

#include "jpegmeta/exif.h"
#include "tests/jpegmeta/exif_fixtures.h"

using namespace exif_test;

namespace {

const Bytes thumbnail = "\xFF\xD8\xFF\xDB a tiny thumbnail, not decoded by anyone \xFF\xD9"s;

// Builds one block for each byte order in orders, with entries in IFD0, the EXIF, GPS and interop
// directories, and checks that Exiv2 decodes it without a warning and lists the same entries as
// our own reader.
TEST(Exiv2CrossCheck, ExivReadsTheBlocksWeBuild) {
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    Exif b = parent_block(o.mark);
    b.set(271, "Canon", b.ifd0, 2);
    b.set(272, "EOS", b.ifd0, 2);
    b.set(282, Value::list({Value::pair(72, 1)}), b.ifd0, 5);
    b.set(296, 2, b.ifd0, 3);
    b.set(0x8769, 0, b.ifd0, 4);
    b.set(0x8825, 0, b.ifd0, 4);
    b.set(0x829A, Value::list({Value::pair(1, 60)}), b.exif, 5);
    b.set(0x9003, "2024:01:02 03:04:05", b.exif, 2);
    b.set(0x9209, 1, b.exif, 3);
    // A signed rational: the numerator 0xFFFFFFFF read as a signed 32-bit number is -1 and the
    // denominator is 3, so Exiv2 shows -1/3. Both numbers are written in the block's own byte
    // order through o.mark, so each order stores the same value.
    b.set(0x9204, jpegmeta::setNr(0xFFFFFFFFu, 4, o.mark) + jpegmeta::setNr(3, 4, o.mark), b.exif, 10);
    // An undefined-type value made of an 8-byte charset prefix ("ASCII" padded with three zero
    // bytes) followed by the text, which Exiv2 reports as "charset=Ascii hello".
    b.set(0x9286, "ASCII\0\0\0hello"s, b.exif, 7);
    b.set(0xA005, 0, b.exif, 4);
    b.set(0x0000, "\x02\x02\0\0"s, b.gps, 1);
    b.set(0x0004, Value::list({Value::pair(13, 1), Value::pair(24, 1), Value::pair(3000, 100)}), b.gps, 5);
    b.set(0x0001, "R98", b.interop, 2);

    const Bytes built = b.binary();
    const Exiv2Warnings warnings;
    const Exiv2::ExifData seen = exiv2_decode(built);
    // An empty list is required: a block that decodes but draws any warning still fails.
    EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
    // Both lists are sorted before comparing, so the order in which each reader walks the
    // directories does not matter.
    EXPECT_EQ(sorted(seen_by_exiv2(seen, o.exiv2)), sorted(seen_by_us(Exif(built))));
    EXPECT_EQ(seen_by_us(Exif(built)).size(), 12u);
    EXPECT_EQ(seen.findKey(Exiv2::ExifKey("Exif.Image.Model"))->toString(), "EOS");
    EXPECT_EQ(seen.findKey(Exiv2::ExifKey("Exif.Photo.ExposureBiasValue"))->toString(), "-1/3");
    EXPECT_EQ(seen.findKey(Exiv2::ExifKey("Exif.Photo.UserComment"))->toString(), "charset=Ascii hello");
    EXPECT_EQ(seen.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude"))->toString(), "13/1 24/1 3000/100");
    EXPECT_EQ(seen.findKey(Exiv2::ExifKey("Exif.Iop.InteroperabilityIndex"))->toString(), "R98");
  }
}

// Runs the other way round: Exiv2 writes a camera block with a thumbnail, and our reader must take
// the same byte order from it, list the same entries and fill every directory, IFD1 included.
TEST(Exiv2CrossCheck, WeReadTheBlocksExivWrites) {
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    const Bytes written = exiv2_encode(camera_exif(thumbnail), o.exiv2);
    const Exif b(written);
    EXPECT_EQ(b.endian, o.mark);
    const std::vector<Seen> ours = sorted(seen_by_us(b));
    EXPECT_EQ(ours, sorted(seen_by_exiv2(exiv2_decode(written), o.exiv2)));
    EXPECT_GE(ours.size(), 20u);
    EXPECT_FALSE(b.exif.empty());
    EXPECT_FALSE(b.gps.empty());
    EXPECT_FALSE(b.interop.empty());
    EXPECT_FALSE(b.ifd1.empty());

    EXPECT_EQ(b.get(272), Value("Canon PowerShot S40"));
    // A single rational comes back as a bare pair, while the three rationals of 0x0002 on the next
    // line come back as a list.
    EXPECT_EQ(b.get(0x829A), Value::pair(1, 500));
    EXPECT_EQ(b.get(0x0002), Value::list({Value::pair(51, 1), Value::pair(30, 1), Value::pair(2650, 100)}));
  }
}

// Our rebuild of an Exiv2 block is still the same block to Exiv2, thumbnail included, and
// draws no warning from it: unchanged, it is the same bytes; changed, the entries changed
// and added are there besides all the others.
TEST(Exiv2CrossCheck, OurRebuildOfAnExivBlockKeepsEntriesAndThumbnail) {
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    const Bytes written = exiv2_encode(camera_exif(thumbnail), o.exiv2);
    const Exiv2::ExifData before = exiv2_decode(written);
    ASSERT_EQ(exiv2_thumbnail(before), thumbnail);
    // With no edit, the rebuild must give back the exact bytes Exiv2 wrote.
    EXPECT_EQ(Exif(written).binary(), written);

    Exif changed(written);
    changed.setDescription("http://sfbay.craigslist.org/sfc/art/4412345678.html");
    changed.setArtist("Anne");                    // shorter: into the first room that fits
    changed.set(0x9290, "123", changed.exif, 2);  // SubSecTime, new: the EXIF directory grows
    // Replaces the existing latitude, which the previous test reads from the same camera block.
    changed.set(0x0002, Value::list({Value::pair(52, 1), Value::pair(31, 1), Value::pair(1, 1)}), changed.gps, 5);
    const Bytes rebuilt = changed.binary();
    const Exiv2Warnings warnings;
    const Exiv2::ExifData after = exiv2_decode(rebuilt);
    EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
    EXPECT_EQ(sorted(seen_by_exiv2(after, o.exiv2)), sorted(seen_by_us(Exif(rebuilt))));
    // The artist and the latitude already exist, so the two new entries are SubSecTime and the
    // description.
    EXPECT_EQ(seen_by_exiv2(after, o.exiv2).size(), seen_by_exiv2(before, o.exiv2).size() + 2);
    EXPECT_EQ(after.findKey(Exiv2::ExifKey("Exif.Image.Artist"))->toString(), "Anne");
    EXPECT_EQ(after.findKey(Exiv2::ExifKey("Exif.Photo.SubSecTime"))->toString(), "123");
    EXPECT_EQ(after.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"))->toString(), "52/1 31/1 1/1");
    // The user comment is not edited and must survive the rebuild unchanged.
    EXPECT_EQ(after.findKey(Exiv2::ExifKey("Exif.Photo.UserComment"))->toString(), "charset=Ascii a holiday");
    EXPECT_EQ(exiv2_thumbnail(after), thumbnail);

    // And Exiv2's own rewrite of ours reads back the same to us.
    EXPECT_EQ(sorted(seen_by_us(Exif(exiv2_encode(after, o.exiv2)))), sorted(seen_by_us(Exif(rebuilt))));
  }
}

// IFD1's values count from the TIFF header, a value that stands before IFD1 too: they read
// the same to Exiv2 after a rewrite that moves other values.
TEST(Exiv2CrossCheck, AnIfd1ValueStoredBeforeTheTailReadsTheSameAfterARewrite) {
  const Bytes small = "\xFF\xD8 a small picture \xFF\xD9"s;
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    const Bytes original = payload_with_thumbnail(o.mark, small, true);
    // The original may already draw warnings from Exiv2; the rebuild must draw exactly those,
    // neither more nor fewer.
    std::vector<std::string> warned_before;
    {
      const Exiv2Warnings warnings;
      const Exiv2::ExifData before = exiv2_decode(original);
      warned_before = warnings.lines();
      ASSERT_EQ(before.findKey(Exiv2::ExifKey("Exif.Thumbnail.XResolution"))->toString(), "300/1");
    }
    Exif b(original);
    // A longer maker name together with a new description pushes other values to new offsets,
    // which is the move the IFD1 value must survive.
    b.setCameraMake("a maker's name longer than the old one");
    b.setDescription("and a description");
    const Bytes rebuilt = b.binary();
    const Exiv2Warnings warnings;
    const Exiv2::ExifData after = exiv2_decode(rebuilt);
    EXPECT_EQ(warnings.lines(), warned_before);
    EXPECT_EQ(after.findKey(Exiv2::ExifKey("Exif.Thumbnail.XResolution"))->toString(), "300/1");
    EXPECT_EQ(after.findKey(Exiv2::ExifKey("Exif.Image.Make"))->toString(), "a maker's name longer than the old one");
    EXPECT_EQ(exiv2_thumbnail(after), small);
  }
}

// Edits one after another, each rewriting the block the last one wrote: every step reads the
// same to Exiv2 as to us, with no warning, and the thumbnail stays while the tail does.
TEST(Exiv2CrossCheck, EveryStepOfRandomEditsReadsTheSameToExiv) {
  using Edit = std::function<void(Exif&, std::mt19937&)>;
  // Picks an entry at random, but leaves directory pointers alone so that no directory is cut
  // loose. An empty list does nothing, and when a pointer is drawn the step changes nothing even
  // though a random number was used up.
  auto erase_one = [](Exif::Ifd& list, std::mt19937& rng) {
    if (list.empty()) return;
    const auto at = list.begin() + static_cast<std::ptrdiff_t>(rng() % list.size());
    if (!is_pointer(*at)) list.erase(at);
  };
  const std::vector<std::pair<std::string, Edit>> edits{
      {"description", [](Exif& b, std::mt19937& rng) { b.setDescription(Bytes(rng() % 80, 'd')); }},
      {"artist", [](Exif& b, std::mt19937& rng) { b.setArtist(Bytes(rng() % 30, 'a')); }},
      {"an IFD0 entry removed", [&](Exif& b, std::mt19937& rng) { erase_one(b.ifd0, rng); }},
      {"an EXIF entry removed", [&](Exif& b, std::mt19937& rng) { erase_one(b.exif, rng); }},
      {"the tail removed", [](Exif& b, std::mt19937&) { b.ifd1.clear(); }},
      {"GPS removed",
       [](Exif& b, std::mt19937&) {
         // GPS is removed in two parts: the pointer in IFD0 and the directory itself.
         std::erase_if(b.ifd0, [](const jpegmeta::Tag& t) { return t.number() == jpegmeta::pointer::GPS; });
         b.gps.clear();
       }},
      {"sub-second time", [](Exif& b, std::mt19937& rng) { b.set(0x9290, Bytes(rng() % 20 + 1, '7'), b.exif, 2); }},
      {"user comment", [](Exif& b, std::mt19937& rng) { b.setComments(Bytes(rng() % 60, 'c')); }},
  };
  // The fixed seed makes every run repeat exactly, so the run and step named in the trace can be
  // reproduced.
  std::mt19937 rng(7);
  for (int run = 0; run < 200; ++run) {
    // Even runs use the first order and odd runs the second, so both byte orders are covered.
    const Order& o = orders[static_cast<std::size_t>(run) % 2];
    // Runs 0, 3, 6 and so on start from a block with no thumbnail.
    const bool with_thumbnail = run % 3 != 0;
    Bytes current = exiv2_encode(camera_exif(with_thumbnail ? thumbnail : ""), o.exiv2);
    for (int step = 0; step < 6; ++step) {
      const auto& [name, edit] = edits[rng() % edits.size()];
      SCOPED_TRACE("run " + std::to_string(run) + " step " + std::to_string(step) + ": " + name);
      Exif b(current);
      edit(b, rng);
      const Bytes rebuilt = b.binary();
      const Exif back(rebuilt);
      // Our own read of the rebuilt bytes must equal the block as edited, before Exiv2 is
      // consulted.
      ASSERT_NO_FATAL_FAILURE(expect_same_block(b, back, false));
      const Exiv2Warnings warnings;
      const Exiv2::ExifData seen = exiv2_decode(rebuilt);
      // These are assertions so that the first bad step ends the run, instead of later steps
      // building on a broken block.
      ASSERT_EQ(warnings.lines(), std::vector<std::string>{});
      ASSERT_EQ(sorted(seen_by_exiv2(seen, o.exiv2)), sorted(seen_by_us(back)));
      // The thumbnail is checked only while IFD1 remains; after "the tail removed" there is
      // nothing left for Exiv2 to find.
      if (with_thumbnail && !b.ifd1.empty()) {
        ASSERT_EQ(exiv2_thumbnail(seen), thumbnail);
      }
      // The next step edits the bytes this step wrote, so any errors would build up over the six
      // steps.
      current = rebuilt;
    }
  }
}

}  // namespace
