// EXIF blocks in the APP1 and APP2 segments of JPEG files, and the self-test's report.
#include "jpegmeta/exif_segments.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <iterator>

#include <exiv2/exiv2.hpp>

#include "support/jpeg_fixture.h"
#include "tests/jpegmeta/exif_fixtures.h"
#include "tests/jpegmeta/file_fixtures.h"

namespace fs = std::filesystem;
using namespace exif_test;
using namespace jpegmeta_test;

namespace {

// Builds the 64×48 test picture from a fixed RGB pattern. The later tests expect a plain picture
// to carry no APP1 or APP2 and to reach an FF C0 frame header, because find_segment stops there.
// They also expect the progressive one to make every reader and writer throw NoImageFound.
Bytes picture(bool progressive = false) {
  std::vector<unsigned char> rgb(64 * 48 * 3);
  // The product wraps at 256, so i = 40 gives 280, stored as 24. This gives a repeatable, non-flat
  // pattern with no random source.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7);
  vexilo::test::JpegSpec spec(64, 48);
  spec.progressive = progressive;
  return vexilo::test::encode_jpeg(spec, rgb.data());
}

// Passed to camera_exif as the block's thumbnail and later compared with what Exiv2 extracts, so
// it must come back byte for byte. It begins and ends with the JPEG start and end markers.
const Bytes thumbnail = "\xFF\xD8\xFF\xDB a small thumbnail \xFF\xD9"s;

// A JPEG that Exiv2 has given a camera's EXIF block in the byte order asked.
void write_camera_jpeg(const fs::path& file, Exiv2::ByteOrder order) {
  // readMetadata comes before the setters so Exiv2 writes over the file it just loaded.
  // setByteOrder must precede writeMetadata, or the block would not be written in the requested
  // order.
  spill(file, picture());
  auto image = Exiv2::ImageFactory::open(file.string());
  image->readMetadata();
  image->setByteOrder(order);
  image->setExifData(camera_exif(thumbnail));
  image->writeMetadata();
}

// Returns a copy of the ExifData, so it outlives the image opened here.
Exiv2::ExifData exiv2_read(const fs::path& file) {
  auto image = Exiv2::ImageFactory::open(file.string());
  image->readMetadata();
  return image->exifData();
}

// Where the first segment coded `code` before FF C0 begins, and its whole length.
std::pair<std::size_t, std::size_t> find_segment(const Bytes& jpeg, unsigned char code) {
  // Starts at 2 to skip the start-of-image marker. Each segment is two marker bytes plus a length
  // that counts its own two bytes. An APP0 at 2 whose length reads 16 puts the next marker at 20.
  for (std::size_t at = 2; at + 4 <= jpeg.size();) {
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    const std::size_t length = jpegmeta::getNr(jpeg.substr(at + 2, 2));
    // A length of 0 means the frame header came first. The returned position is then where a new
    // segment belongs. npos below means neither the code nor FF C0 was found.
    if (marker == code || marker == 0xC0) return {at, marker == code ? 2 + length : 0};
    at += 2 + length;
  }
  return {Bytes::npos, 0};
}

// Each byte order is checked against Exiv2's view twice: once as written by Exiv2, and once after
// our own rewrite with one tag added.
TEST(ExifSegments, ACameraJpegReadsAndRewritesAsExivSeesIt) {
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    TempFolder folder;
    const fs::path file = folder.path() / "camera.jpg";
    write_camera_jpeg(file, o.exiv2);
    const Exiv2::ExifData before = exiv2_read(file);
    const Bytes original = slurp(file);

    const std::optional<Exif> read = jpegmeta::getExif(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->endian, o.mark);
    EXPECT_EQ(sorted(seen_by_us(*read)), sorted(seen_by_exiv2(before, o.exiv2)));
    EXPECT_FALSE(read->gps.empty());
    EXPECT_EQ(read->getCamera(), Value("Maker: Canon, Model: Canon PowerShot S40"));
    EXPECT_EQ(read->getExposure(), Value("1/500 sec, program: normal"));
    EXPECT_EQ(read->getOriginalDate(), Value("2003:12:14 12:01:44"));
    EXPECT_EQ(read->getComments(), Value("a holiday"));
    // Exiv2 writes the block to APP1 only, so the APP2 reader must find nothing.
    EXPECT_EQ(jpegmeta::getExif2(file), std::nullopt);

    jpegmeta::setExif(*read, file);
    EXPECT_EQ(slurp(file), original);  // nothing changed, so the same bytes

    // A copy, so `read` still describes the bytes in `original` for the checks below.
    Exif changed = *read;
    changed.setDescription("http://sfbay.craigslist.org/sfc/art/4412345678.html");
    jpegmeta::setExif(changed, file);

    // Made before the Exiv2 read so that read's warnings fall within its lifetime.
    const Exiv2Warnings warnings;
    const Exiv2::ExifData after = exiv2_read(file);
    EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
    const std::optional<Exif> back = jpegmeta::getExif(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getDescription(), Value("http://sfbay.craigslist.org/sfc/art/4412345678.html"));
    EXPECT_EQ(sorted(seen_by_exiv2(after, o.exiv2)), sorted(seen_by_us(*back)));
    // The description was not in the camera block, so setting it adds exactly one tag.
    EXPECT_EQ(seen_by_exiv2(after, o.exiv2).size(), seen_by_exiv2(before, o.exiv2).size() + 1);
    EXPECT_EQ(exiv2_thumbnail(after), thumbnail);

    // Every byte outside the segment stays where it was.
    const Bytes now = slurp(file);
    // A nonzero length proves the APP1 sits before the frame header and is a real segment to
    // compare around.
    const auto [at, length] = find_segment(original, 0xE1);
    ASSERT_NE(length, 0u);
    EXPECT_EQ(now.substr(0, at), original.substr(0, at));
    // Only the segment may change size. With an original of 1000 bytes and an old segment of 300,
    // 700 bytes lie outside it. If `now` is 1050, the new segment is the 350 bytes from `at`.
    EXPECT_EQ(now.substr(at, now.size() - (original.size() - length)), seg(0xE1, changed.binary()));
    // The tail is the original's bytes after the old segment, taken from the end of `now`.
    EXPECT_EQ(now.substr(now.size() - (original.size() - at - length)), original.substr(at + length));
  }
}

// A file without APP1 gets the block as a new segment inserted exactly at the FF C0 position.
// Every other byte stays in place.
TEST(ExifSegments, ABlockFromOneFileGoesBeforeTheFrameHeaderOfAnother) {
  TempFolder folder;
  const fs::path camera = folder.path() / "camera.jpg";
  const fs::path plain = folder.path() / "plain.jpg";
  write_camera_jpeg(camera, Exiv2::littleEndian);
  const Bytes original = picture();
  spill(plain, original);
  EXPECT_EQ(jpegmeta::getExif(plain), std::nullopt);

  // Dereferenced unchecked: write_camera_jpeg always gives the camera file a block.
  const Exif block = *jpegmeta::getExif(camera);
  jpegmeta::setExif(block, plain);

  const auto [frame, none] = find_segment(original, 0xE1);  // stops at FF C0
  ASSERT_EQ(none, 0u);
  EXPECT_EQ(slurp(plain), original.substr(0, frame) + seg(0xE1, block.binary()) + original.substr(frame));
  const std::optional<Exif> back = jpegmeta::getExif(plain);
  ASSERT_TRUE(back);
  expect_same_block(block, *back);
  EXPECT_EQ(exiv2_thumbnail(exiv2_read(plain)), thumbnail);
}

// A block written to APP2 is invisible to the APP1 reader.
TEST(ExifSegments, App2HoldsABlockOfItsOwn) {
  TempFolder folder;
  const fs::path file = folder.path() / "a.jpg";
  spill(file, picture());
  Exif block = parent_block("II");
  block.setDescription("in APP2");
  jpegmeta::setExif2(block, file);
  EXPECT_EQ(jpegmeta::getExif(file), std::nullopt);
  const std::optional<Exif> back = jpegmeta::getExif2(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->getDescription(), Value("in APP2"));
  // The segment length counts two marker bytes, two length bytes and the payload, hence 4 + binary
  // size.
  EXPECT_EQ(find_segment(slurp(file), 0xE2).second, 4 + block.binary().size());
}

// TIFF data behind another identifier than "Exif\0\0": a rewrite keeps the segment's own.
TEST(ExifSegments, AnApp2RewriteKeepsTheSegmentsIdentifier) {
  TempFolder folder;
  const fs::path file = folder.path() / "a.jpg";
  Exif block = parent_block("MM");
  block.setDescription("in APP2");
  // Six bytes, the same length as the prefix that substr(6) removes from binary(). Offsets within
  // the TIFF data therefore stay valid.
  const Bytes identifier = "FPXR\0\x01"s;
  const Bytes jpeg = picture();
  // The plain picture has no APP2, so this is the FF C0 position where the hand-made segment goes.
  const std::size_t frame = find_segment(jpeg, 0xE2).first;
  auto with_app2 = [&](const Exif& b) {
    return jpeg.substr(0, frame) + seg(0xE2, identifier + b.binary().substr(6)) + jpeg.substr(frame);
  };
  const Bytes original = with_app2(block);
  spill(file, original);
  const std::optional<Exif> read = jpegmeta::getExif2(file);
  ASSERT_TRUE(read);
  // Writing back an unchanged read must reproduce the file, identifier included.
  jpegmeta::setExif2(*read, file);
  EXPECT_EQ(jpegmeta::repr(slurp(file)), jpegmeta::repr(original));

  Exif changed = *read;
  changed.setDescription("changed");
  jpegmeta::setExif2(changed, file);
  EXPECT_EQ(jpegmeta::repr(slurp(file)), jpegmeta::repr(with_app2(changed)));
  EXPECT_EQ(jpegmeta::getExif2(file)->getDescription(), Value("changed"));
}

// A picture's life many times over: read, change two texts that swap between long and short,
// write. What one write cleared is room again when the file is read back, so the block grows
// no more after the second round.
TEST(ExifSegments, ReadEditWriteCyclesKeepTheBlockBounded) {
  // Two lengths far apart make each write move room between the two texts. Even cycles give the
  // description the long text, odd cycles the artist.
  const Bytes long_text(199, 'L'), short_text(39, 's');
  for (const Order& o : orders) {
    SCOPED_TRACE(o.mark);
    TempFolder folder;
    const fs::path file = folder.path() / "camera.jpg";
    write_camera_jpeg(file, o.exiv2);
    Exif expected = *jpegmeta::getExif(file);
    // The larger TIFF size of cycles 0 and 1. No later cycle may exceed it, which shows freed room
    // is reused rather than appended.
    std::size_t first_two = 0;
    for (int cycle = 0; cycle < 200; ++cycle) {
      SCOPED_TRACE(cycle);
      const Bytes& description = cycle % 2 ? short_text : long_text;
      const Bytes& artist = cycle % 2 ? long_text : short_text;
      Exif b = *jpegmeta::getExif(file);
      b.setDescription(description);
      b.setArtist(artist);
      jpegmeta::setExif(b, file);
      const Exif back = *jpegmeta::getExif(file);
      ASSERT_EQ(back.getDescription(), Value(description));
      ASSERT_EQ(back.getArtist(), Value(artist));
      if (cycle < 2)
        first_two = std::max(first_two, back.tiff.size());
      else
        ASSERT_LE(back.tiff.size(), first_two);
    }
    // Cycle 199 is odd, so the last write left the short description and the long artist.
    expected.setDescription(short_text);
    expected.setArtist(long_text);
    const Exif last = *jpegmeta::getExif(file);
    expect_same_block(expected, last, false);
    const Exiv2Warnings warnings;
    const Exiv2::ExifData seen = exiv2_read(file);
    EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
    EXPECT_EQ(sorted(seen_by_exiv2(seen, o.exiv2)), sorted(seen_by_us(last)));
    EXPECT_EQ(exiv2_thumbnail(seen), thumbnail);
  }
}

// The segment functions of one kind of EXIF segment, and a segment of its code that holds no
// EXIF block.
struct Kind {
  // The marker code for both the EXIF segment and the foreign segment.
  unsigned char code;
  std::function<std::optional<Exif>(const fs::path&)> read;
  std::function<void(const Exif&, const fs::path&)> write;
  // The payload of a foreign segment that shares the code.
  Bytes other;      // no EXIF block
  // A payload too short to contain the whole EXIF identifier, which must not be taken for a block.
  Bytes too_short;  // for what tells an EXIF block
};

// A segment of the kind's code that holds no EXIF block is neither read as EXIF nor replaced,
// and stays byte for byte where it was, before or after the EXIF segment.
void expect_other_segments_pass_through(const Kind& kind) {
  // Writes the kind's block into each case's layout. It then checks that only the EXIF segment is
  // read, and that a write replaces that segment alone, or adds one.
  Exif block = parent_block("II");
  block.setDescription("the EXIF segment");
  const Bytes jpeg = picture();
  // The plain picture has no segment of this code, so this finds the frame header, the split point
  // for `start` and `frame_on`.
  const std::size_t frame = find_segment(jpeg, kind.code).first;
  const Bytes start = jpeg.substr(0, frame), frame_on = jpeg.substr(frame);
  // The file is `before`, the EXIF segment when there is one, and `after`; a write puts the
  // new EXIF segment between the two.
  struct Case {
    std::string name;
    Bytes before;
    bool has_exif;
    Bytes after;
  };
  // The foreign segment sits before or after the EXIF one, or alone. In the "alone" case the
  // expected result shows the new segment going after the foreign one, just before the frame
  // header.
  const std::vector<Case> cases{
      {"the other, then EXIF", start + seg(kind.code, kind.other), true, frame_on},
      {"the other alone", start + seg(kind.code, kind.other), false, frame_on},
      {"EXIF, then the other", start, true, seg(kind.code, kind.other) + frame_on},
      {"one too short to tell, then EXIF", start + seg(kind.code, kind.too_short), true, frame_on},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path file = folder.path() / "a.jpg";
    // When the case has no EXIF segment, the file is just `before` followed by `after`.
    spill(file, c.before + (c.has_exif ? seg(kind.code, block.binary()) : "") + c.after);
    const std::optional<Exif> read = kind.read(file);
    EXPECT_EQ(read.has_value(), c.has_exif);
    if (read) {
      EXPECT_EQ(read->getDescription(), Value("the EXIF segment"));
    }

    // With nothing read, a fresh big-endian block is written instead, so the no-EXIF case still
    // tests insertion.
    Exif changed = read.value_or(parent_block("MM"));
    changed.setDescription("written");
    kind.write(changed, file);
    EXPECT_EQ(jpegmeta::repr(slurp(file)), jpegmeta::repr(c.before + seg(kind.code, changed.binary()) + c.after));
    EXPECT_EQ(kind.read(file)->getDescription(), Value("written"));
  }
}

TEST(ExifSegments, AnXmpApp1PassesThrough) {
  // An APP1 whose payload is not the EXIF identifier. The test passes "Exif" alone as too_short.
  const Bytes xmp =
      "http://ns.adobe.com/xap/1.0/\0<?xpacket begin=''?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/></x:xmpmeta>"
      "<?xpacket end='w'?>"s;
  expect_other_segments_pass_through({0xE1, jpegmeta::getExif, jpegmeta::setExif, xmp, "Exif"s});
}

// An APP2 that begins "ICC_PROFILE", a zero byte, its chunk number and the number of chunks,
// as most cameras' first APP2 does: no EXIF block, which is TIFF data behind the identifier.
const Bytes icc_profile = "ICC_PROFILE\0\x01\x01"s + "\0\0\x0C\x48Lino\x02\x10\0\0mntrRGB XYZ "s + Bytes(3'100, '\x07');

TEST(ExifSegments, AnIccProfileApp2PassesThrough) {
  // The too_short payload here is seven bytes, one short of identifier plus byte-order mark.
  expect_other_segments_pass_through({0xE2, jpegmeta::getExif2, jpegmeta::setExif2, icc_profile, "Exif\0\0M"s});
}

// outcome() returns only `block` or an exception kind. The test itself narrows `block` to
// `nothing` or `empty`.
enum class Outcome { block, empty, nothing, NoImageFound, NoJPEGFound, ValueError, FileError };

// Runs f and maps each jpegmeta exception to its Outcome. Exceptions of any other type are not
// caught and fail the test.
template <typename F>
Outcome outcome(F f) {
  try {
    f();
  } catch (const jpegmeta::NoImageFound&) {
    return Outcome::NoImageFound;
  } catch (const jpegmeta::NoJPEGFound&) {
    return Outcome::NoJPEGFound;
  } catch (const jpegmeta::ValueError&) {
    return Outcome::ValueError;
  } catch (const jpegmeta::FileError&) {
    return Outcome::FileError;
  }
  return Outcome::block;
}

TEST(ExifSegments, FilesThatHoldNoUsableBlock) {
  // A valid block written into every case, so only the file decides the outcome.
  const Bytes good_block = [] {
    Exif b = parent_block("MM");
    b.setDescription("x");
    return b.binary();
  }();
  const Bytes jpeg = picture();
  const std::size_t frame = find_segment(jpeg, 0xE1).first;
  // A hand-built payload that the table expects getExif to reject with ValueError.
  const Bytes bad_pointer =
      "Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x87\x69\0\x02\0\0\0\x04"
      "abc\0\0\0\0\0"s;
  struct Case {
    std::string name;
    std::optional<Bytes> file;  // nullopt: there is none
    Outcome read;               // getExif
    Outcome read2;              // getExif2
    Outcome write;
  };
  // Reads that find no JPEG or no file still return an empty block. Writes throw instead:
  // NoJPEGFound or FileError. Both readers ignore segments of the other's code, so a broken APP1
  // leaves getExif2 with nothing.
  const std::vector<Case> cases{
      {"progressive without APP1", picture(true), Outcome::NoImageFound, Outcome::NoImageFound, Outcome::NoImageFound},
      {"not a JPEG", "just some text\n"s, Outcome::empty, Outcome::empty, Outcome::NoJPEGFound},
      {"no file", std::nullopt, Outcome::empty, Outcome::empty, Outcome::FileError},
      {"an APP1 that does not parse", jpeg.substr(0, frame) + seg(0xE1, bad_pointer) + jpeg.substr(frame),
       Outcome::ValueError, Outcome::nothing, Outcome::block},
      {"an empty APP1 is no EXIF segment", jpeg.substr(0, frame) + seg(0xE1, "") + jpeg.substr(frame), Outcome::nothing,
       Outcome::nothing, Outcome::block},
      {"an APP1 of \"Exif\\0\\0\" alone", jpeg.substr(0, frame) + seg(0xE1, "Exif\0\0"s) + jpeg.substr(frame),
       Outcome::empty, Outcome::nothing, Outcome::block},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path file = folder.path() / "x.jpg";
    // In the "no file" case nothing is written, so the path does not exist.
    if (c.file) spill(file, *c.file);
    using Reader = std::optional<Exif> (*)(const fs::path&);
    // Both readers run against the same file, each compared with its own expected Outcome.
    for (auto [read, expected] :
         {std::pair<Reader, Outcome>{jpegmeta::getExif, c.read}, {jpegmeta::getExif2, c.read2}}) {
      std::optional<Exif> got;
      // The init-capture gives the lambda its own copy of the function pointer from the binding.
      Outcome seen = outcome([&, reader = read] { got = reader(file); });
      // No exception and no block counts as `nothing`. A block with empty endian and both IFDs
      // counts as `empty`.
      if (seen == Outcome::block && !got) seen = Outcome::nothing;
      if (seen == Outcome::block && got->ifd0.empty() && got->endian.empty() && got->ifd1.empty())
        seen = Outcome::empty;
      EXPECT_EQ(seen, expected);
    }
    const Exif written(good_block);
    EXPECT_EQ(outcome([&] { jpegmeta::setExif(written, file); }), c.write);
    // A failed write must leave the file byte for byte as it was, or still absent.
    if (c.write != Outcome::block) {
      if (c.file) {
        EXPECT_EQ(slurp(file), *c.file);
      } else {
        EXPECT_FALSE(fs::exists(file));
      }
    }
  }
}

// Both ways a block can fail to become a payload must throw before the file is touched.
TEST(ExifSegments, ABlockThatCannotBeWrittenLeavesTheFileAlone) {
  TempFolder folder;
  const fs::path file = folder.path() / "a.jpg";
  const Bytes original = picture();
  spill(file, original);
  // The comments text lands in a block that, by the string's own account, has no pointer leading
  // to it. The test expects ValueError.
  Exif no_pointer = parent_block("MM");
  no_pointer.setComments("no pointer leads here");
  EXPECT_THROW(jpegmeta::setExif(no_pointer, file), jpegmeta::ValueError);
  // The payload is built before the file is opened: no file-system error for a lost path.
  EXPECT_THROW(jpegmeta::setExif(no_pointer, folder.path() / "gone" / "a.jpg"), jpegmeta::ValueError);

  Exif too_big = parent_block("MM");
  // 65600 bytes exceed what a segment holds: its two-byte length caps the whole segment at 65535
  // including the length bytes.
  too_big.set(0x927C, Bytes(65600, 'n'), too_big.ifd0, 7);
  EXPECT_THROW(jpegmeta::setExif2(too_big, file), jpegmeta::ValueError);
  EXPECT_EQ(slurp(file), original);
  // Only a.jpg remains, so no side file was left and the missing "gone" folder was not created.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// --- the self-test ---

std::vector<std::string> listed_jpg_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string lower = e.path().filename().string();
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower.ends_with(".jpg")) names.push_back(e.path().filename().string());
  }
  return names;
}

// Names longer than n stay whole, as the long file name here does.
std::string pad(const std::string& s, std::size_t n) { return s.size() >= n ? s : s + std::string(n - s.size(), ' '); }

// Two block writes plus varied non-EXIF files. The expected report is a padded name, then one line
// per file, then tag totals. The totals are overall, in APP1 (e1) and in APP2 (e2).
TEST(ExifSelfTest, ReportsEveryJpgFileAndTheTagsByCount) {
  TempFolder folder;
  const fs::path& dir = folder.path();
  // a.jpg: make and description in APP1. b.JPG: make and model in APP1, description in APP2.
  spill(dir / "a.jpg", picture());
  Exif a = parent_block("MM");
  a.setCameraMake("Canon");
  a.setDescription("first");
  jpegmeta::setExif(a, dir / "a.jpg");
  spill(dir / "b.JPG", picture());
  Exif b = parent_block("II");
  b.setCameraMake("Nikon");
  b.setCameraModel("D70");
  jpegmeta::setExif(b, dir / "b.JPG");
  Exif b2 = parent_block("MM");
  b2.setDescription("second");
  jpegmeta::setExif2(b2, dir / "b.JPG");
  spill(dir / "text.jpg", "no picture at all");
  spill(dir / "progressive.jpg", picture(true));
  spill(dir / "plain.jpg", picture());
  const std::string long_name = "a name longer than forty characters, quite.jpg";
  spill(dir / long_name, picture());
  spill(dir / "skipped.jpeg", picture());
  spill(dir / "notes.txt", "");

  // b.JPG counts 3: make and model in APP1 plus the description in APP2. text.jpg reports both
  // blocks, empty, with 0. skipped.jpeg and notes.txt are not listed.
  const std::map<std::string, std::vector<std::string>> per_file{
      {"a.jpg", {"has exif 2"}},
      {"b.JPG", {"has exif has exif2 3"}},
      {"text.jpg", {"has exif has exif2 0"}},
      {"progressive.jpg", {"There is no image in this image file ?"}},
      {"plain.jpg", {"0"}},
      {long_name, {"0"}},
  };
  std::vector<std::string> expected;
  for (const std::string& name : listed_jpg_names(dir)) {
    expected.push_back(pad(name, 40));
    for (const std::string& line : per_file.at(name)) expected.push_back(line);
  }
  // Six names, each followed by one line.
  EXPECT_EQ(expected.size(), 12u);
  expected.push_back("decending sorted tags, by count");
  // Make and description tie at 2. "0x10f" sorts after "0x10e", so make comes first.
  expected.push_back(pad("0x10f - make", 30) + " count 2 e1 count 2 e2 count 0");  // ties: later text first
  expected.push_back(pad("0x10e - image description", 30) + " count 2 e1 count 1 e2 count 1");
  expected.push_back(pad("0x110 - model", 30) + " count 1 e1 count 1 e2 count 0");

  // A completed run must leave DEBUG as it found it, as checked below.
  jpegmeta::segments::DEBUG = false;
  CoutCapture out;
  jpegmeta::test(true, dir);
  EXPECT_EQ(out.lines(), expected);
  EXPECT_FALSE(jpegmeta::segments::DEBUG);
}

// The camera's file holds an ICC profile in APP2 too, which is no EXIF block.
TEST(ExifSelfTest, ACameraJpegCountsItsEntriesInAppOneOnly) {
  TempFolder folder;
  write_camera_jpeg(folder.path() / "camera.jpg", Exiv2::bigEndian);
  const Bytes written = slurp(folder.path() / "camera.jpg");
  // This time the frame header itself is sought, to insert an ICC profile APP2 right before it.
  const std::size_t frame = find_segment(written, 0xC0).first;
  spill(folder.path() / "camera.jpg", written.substr(0, frame) + seg(0xE2, icc_profile) + written.substr(frame));
  std::optional<Exif> block = jpegmeta::getExif(folder.path() / "camera.jpg");
  ASSERT_TRUE(block);
  std::size_t entries = 0;
  // Counts the block's entries through its iterator, the number the report should print.
  for ([[maybe_unused]] auto& t : *block) ++entries;

  CoutCapture out;
  jpegmeta::test(false, folder.path());
  const auto lines = out.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], pad("camera.jpg", 40));
  // There is no "has exif2": the ICC profile is not taken for an EXIF block.
  EXPECT_EQ(lines[1], "has exif " + std::to_string(entries));
  EXPECT_EQ(lines[2], "decending sorted tags, by count");
  // Each tag line after the header is distinct.
  EXPECT_EQ(lines.size(), 3 + std::set<std::string>(lines.begin() + 3, lines.end()).size());
  for (std::size_t i = 3; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].ends_with(" e2 count 0")) << lines[i];
    // Names are padded to 30, so " count " always starts at column 30.
    EXPECT_EQ(lines[i].find(" count "), 30u) << lines[i];
  }
}

// A missing folder throws FileError before anything is printed, and DEBUG stays true.
TEST(ExifSelfTest, AFolderThatCannotBeListedEndsTheRun) {
  TempFolder folder;
  jpegmeta::segments::DEBUG = false;
  CoutCapture out;
  EXPECT_THROW(jpegmeta::test(true, folder.path() / "missing"), jpegmeta::FileError);
  EXPECT_TRUE(jpegmeta::segments::DEBUG);  // as the run left it
  jpegmeta::segments::DEBUG = false;
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(jpegmeta::default_test_folder, fs::path("/test"));
}

}  // namespace
