/*
 * Tests how comment and APP1 segments are read from and written to JPEG files. A table of Cases
 * gives each file's starting bytes, one operation and the expected result, failure and final
 * bytes; run() performs the call and turns each exception type into a Fails value, and the table
 * test then compares the file and checks that only it is left in its folder. Further tests cover
 * file-system failures (a folder, a missing folder, a size limit, a symlink, a relative path) and
 * a real libjpeg-encoded picture, decoded before and after and read by Exiv2 as well.
 */
#include "jpegmeta/segments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <sys/stat.h>

#include <exiv2/exiv2.hpp>

#include "support/file_size_limit.h"
#include "support/jpeg_fixture.h"
#include "tests/jpegmeta/file_fixtures.h"

namespace fs = std::filesystem;
using jpegmeta::Bytes;
using namespace std::string_literals;
using namespace jpegmeta_test;

namespace {

// --- fixtures built byte by byte ---

const Bytes soi = "\xFF\xD8";
const Bytes app0 = seg(0xE0, "JFIF\0\x01\x01\0\0\x01\0\x01\0\0"s);
// A quantization table: one leading byte, then 64 entries that are all 0x10.
const Bytes dqt = seg(0xDB, "\0"s + Bytes(64, '\x10'));
// Shared by the baseline and progressive frames, so the two files differ only in their markers and
// the added Huffman table.
const Bytes frame_payload = "\x08\0\x01\0\x01\x01\x01\x11\0"s;
const Bytes sof0 = seg(0xC0, frame_payload);
// The entropy data holds a stuffed FF 00 and ends with FF D9; a walk that stops at FF C0 never
// gets this far.
const Bytes scan = seg(0xDA, "\x01\x01\0\0\x3F\0"s) + "\x12\x34\xFF\0\x56\xFF\xD9"s;
const Bytes baseline = soi + app0 + dqt + sof0 + scan;
// As the table shows, FF C2 does not end the walk the way FF C0 does: with no comment before it,
// both reading and writing fail with NoImageFound.
const Bytes progressive =
    soi + app0 + dqt + seg(0xC2, frame_payload) + seg(0xC4, "\0\x01\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x05"s) + scan;

// --- the table of single calls on a file ---

enum class Op { getComments, setComments, readApp1, writeApp1 };
// Each value names the exception type run() caught, or nothing if the call returned normally.
enum class Fails { nothing, NoJPEGFound, NoImageFound, ValueError, FileError };

struct Case {
  std::string name;
  Bytes before;
  Op op;
  Bytes text;                   // for the writers
  std::optional<Bytes> result;  // for the readers; nullopt is "absent"
  Fails fails;
  std::optional<Bytes> after;  // nullopt: the file is unchanged
};

// Maps each caught exception to its Fails value and checks the exact message of the two that have
// one. Any other exception leaves the test body and is reported as a failure. result is set only
// by the two readers.
Fails run(const Case& c, const fs::path& file, std::optional<Bytes>& result) {
  try {
    switch (c.op) {
      case Op::getComments:
        result = jpegmeta::getComments(file);
        break;
      case Op::setComments:
        jpegmeta::setComments(c.text, file);
        break;
      case Op::readApp1:
        // _read gives nullopt when the segment is absent and an empty value when it is present but
        // empty.
        result = jpegmeta::_read(file, jpegmeta::marker::APP1);
        break;
      case Op::writeApp1:
        jpegmeta::_write(c.text, file, jpegmeta::marker::APP1);
        break;
    }
  } catch (const jpegmeta::NoJPEGFound& e) {
    EXPECT_STREQ(e.what(), "Not a JPEG image");
    return Fails::NoJPEGFound;
  } catch (const jpegmeta::NoImageFound& e) {
    EXPECT_STREQ(e.what(), "There is no image in this image file ?");
    return Fails::NoImageFound;
  } catch (const jpegmeta::ValueError&) {
    return Fails::ValueError;
  } catch (const jpegmeta::FileError&) {
    return Fails::FileError;
  }
  return Fails::nothing;
}

// 65533 is the largest text allowed: adding the two length bytes gives 65535, the largest 16-bit
// length (FF FF); one more byte raises ValueError.
const Bytes long_text(65533, 'x');

std::vector<Case> cases() {
  using enum Op;
  using enum Fails;
  // Used both for a reader's result (absent) and for after (file unchanged).
  const auto none = std::nullopt;
  // The rules these cases fix: a write replaces the first comment or goes just before the first FF
  // C0, and readers stop there. A comment of length 0 or 1 is replaced whole, but a skipped
  // segment of that length ends the walk. A comment running past the end of the file reads up to
  // the end. A file that is not a JPEG reads empty but is never written.
  return {
      {"baseline without comment reads empty", baseline, getComments, "", Bytes(), nothing, none},
      {"comment goes just before FF C0", baseline, setComments, "http://a/b.html", none, nothing,
       soi + app0 + dqt + seg(0xFE, "http://a/b.html") + sof0 + scan},
      {"comment bytes come back as stored", soi + app0 + seg(0xFE, "a\0b\r\n\xE9"s) + sof0 + scan, getComments, "",
       "a\0b\r\n\xE9"s, nothing, none},
      {"first of two comments is read", soi + seg(0xFE, "one") + seg(0xFE, "two") + sof0 + scan, getComments, "",
       Bytes("one"), nothing, none},
      {"first of two comments is replaced", soi + seg(0xFE, "one") + seg(0xFE, "two") + sof0 + scan, setComments,
       "three!", none, nothing, soi + seg(0xFE, "three!") + seg(0xFE, "two") + sof0 + scan},
      {"comment after FF C0 is unseen", baseline + seg(0xFE, "late"), getComments, "", Bytes(), nothing, none},
      {"comment after FF C0 gets another before it", soi + sof0 + seg(0xFE, "late") + scan, setComments, "new", none,
       nothing, soi + seg(0xFE, "new") + sof0 + seg(0xFE, "late") + scan},
      {"empty text is FF FE 00 02", baseline, setComments, "", none, nothing,
       soi + app0 + dqt + "\xFF\xFE\x00\x02"s + sof0 + scan},
      {"empty comment reads empty", soi + "\xFF\xFE\x00\x02"s + sof0, getComments, "", Bytes(), nothing, none},
      {"65533 bytes get length FF FF", baseline, setComments, long_text, none, nothing,
       soi + app0 + dqt + "\xFF\xFE\xFF\xFF"s + long_text + sof0 + scan},
      {"65534 bytes do not fit", baseline, setComments, long_text + "x", none, ValueError, none},
      {"65534 bytes over an old comment do not fit", soi + seg(0xFE, "old") + sof0, setComments, long_text + "x", none,
       ValueError, none},
      {"not a JPEG reads empty", "GIF89a\x01\0\x01\0"s, getComments, "", Bytes(), nothing, none},
      {"not a JPEG is not written", "GIF89a\x01\0\x01\0"s, setComments, "x", none, NoJPEGFound, none},
      {"empty file reads empty", "", getComments, "", Bytes(), nothing, none},
      {"empty file is not written", "", setComments, "x", none, NoJPEGFound, none},
      {"only FF D8: read", soi, getComments, "", none, NoImageFound, none},
      {"only FF D8: write", soi, setComments, "x", none, NoImageFound, none},
      {"third byte not FF: read", soi + "\0"s + sof0, getComments, "", none, NoImageFound, none},
      {"third byte not FF: write", soi + "\0"s + sof0, setComments, "x", none, NoImageFound, none},
      {"cut before a marker code: read", soi + app0 + "\xFF", getComments, "", none, NoImageFound, none},
      {"cut before a marker code: write", soi + app0 + "\xFF", setComments, "x", none, NoImageFound, none},
      {"cut inside a length: read", soi + app0 + "\xFF\xFE\x00"s, getComments, "", none, NoImageFound, none},
      {"cut inside a length: write", soi + app0 + "\xFF\xFE\x00"s, setComments, "x", none, NoImageFound, none},
      {"cut after a marker code: write", soi + "\xFF\xC0", setComments, "x", none, NoImageFound, none},
      {"comment running past the end: read",
       soi + "\xFF\xFE\x00\x10"
             "abc"s,
       getComments, "", Bytes("abc"), nothing, none},
      {"comment running past the end: write",
       soi + "\xFF\xFE\x00\x10"
             "abc"s,
       setComments, "xy", none, nothing, soi + seg(0xFE, "xy")},
      {"skipped segment running past the end",
       soi + "\xFF\xE0\x00\x20"
             "ab"s,
       setComments, "x", none, NoImageFound, none},
      {"progressive without comment: read", progressive, getComments, "", none, NoImageFound, none},
      {"progressive without comment: write", progressive, setComments, "x", none, NoImageFound, none},
      {"other frame headers are skipped", soi + seg(0xC1, frame_payload) + seg(0xFE, "c1") + sof0, getComments, "",
       Bytes("c1"), nothing, none},
      {"a fill byte is taken as a marker code", soi + "\xFF" + seg(0xFE, "hi") + sof0, getComments, "", none,
       NoImageFound, none},
      {"comment with length 0 reads empty", soi + "\xFF\xFE\x00\x00"s + sof0, getComments, "", Bytes(), nothing, none},
      {"comment with length 0 is replaced whole", soi + "\xFF\xFE\x00\x00"s + sof0 + scan, setComments, "ab", none,
       nothing, soi + seg(0xFE, "ab") + sof0 + scan},
      {"comment with length 1 is replaced whole", soi + "\xFF\xFE\x00\x01"s + sof0 + scan, setComments, "ab", none,
       nothing, soi + seg(0xFE, "ab") + sof0 + scan},
      {"skipped segment with length 1 ends the walk", soi + "\xFF\xE0\x00\x01"s + sof0, setComments, "x", none,
       NoImageFound, none},
      {"skipped segment with length 0 ends the walk", soi + "\xFF\xE0\x00\x00"s + sof0, getComments, "", none,
       NoImageFound, none},
      {"APP1 before FF C0 absent", baseline, readApp1, "", none, nothing, none},
      {"empty APP1 is not absent", soi + seg(0xE1, "") + sof0, readApp1, "", Bytes(), nothing, none},
      {"APP1 goes before FF C0, not after FF D8", baseline, writeApp1, "Exif\0\0"s, none, nothing,
       soi + app0 + dqt + seg(0xE1, "Exif\0\0"s) + sof0 + scan},
      {"APP1 replaced in place", soi + app0 + seg(0xE1, "old exif") + dqt + sof0 + scan, writeApp1, "new", none,
       nothing, soi + app0 + seg(0xE1, "new") + dqt + sof0 + scan},
  };
}

// Each case gets its own folder, so no case can leave anything behind for the next.
TEST(Segments, SingleCallsOnAFile) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path file = folder.path() / "picture.jpg";
    spill(file, c.before);
    std::optional<Bytes> result;
    EXPECT_EQ(run(c, file, result), c.fails);
    // The result is compared only for readers that returned normally; writers and failing calls
    // leave it untouched.
    if (c.fails == Fails::nothing && (c.op == Op::getComments || c.op == Op::readApp1)) {
      EXPECT_EQ(result, c.result);
    }
    // If after is nullopt, the file must be byte for byte as it was, which holds for every failing
    // case.
    EXPECT_EQ(slurp(file), c.after.value_or(c.before));
    // A write must leave no temporary or backup file next to the picture.
    EXPECT_EQ(folder.entries(), std::vector<fs::path>{"picture.jpg"});
  }
}

TEST(Segments, ReaderSeesAFrameHeaderAsAbsentNeverAsFound) {
  TempFolder folder;
  const fs::path file = folder.path() / "a.jpg";
  spill(file, baseline);
  // Even though the baseline file contains FF C0, asking for it gives nullopt: the frame header
  // ends the walk instead of being reported as found.
  EXPECT_EQ(jpegmeta::_read(file, jpegmeta::marker::SOF0), std::nullopt);
}

TEST(Segments, SecondCommentReplacesTheFirst) {
  TempFolder folder;
  const fs::path file = folder.path() / "a.jpg";
  spill(file, baseline);
  jpegmeta::setComments("first", file);
  const auto size_after_first = fs::file_size(file);
  jpegmeta::setComments("the second, longer", file);
  EXPECT_EQ(jpegmeta::getComments(file), "the second, longer");
  // "first" is 5 bytes and "the second, longer" 18, so the file grows by 13: the old comment is
  // replaced rather than a second one added.
  EXPECT_EQ(fs::file_size(file), size_after_first + 13);
  EXPECT_EQ(slurp(file), soi + app0 + dqt + seg(0xFE, "the second, longer") + sof0 + scan);
}

// --- file-system failures (the tests run as root, so permissions alone cannot refuse) ---

TEST(Segments, PathThatIsAFolder) {
  TempFolder folder;
  const fs::path dir = folder.path() / "a.jpg";
  fs::create_directory(dir);
  // Reading a folder gives an empty comment, whereas writing to it throws; the folder must stay
  // empty and be the folder's only entry.
  EXPECT_EQ(jpegmeta::getComments(dir), "");
  EXPECT_THROW(jpegmeta::setComments("x", dir), jpegmeta::FileError);
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_EQ(folder.entries(), std::vector<fs::path>{"a.jpg"});
}

TEST(Segments, FileInAMissingFolder) {
  TempFolder folder;
  const fs::path file = folder.path() / "gone" / "a.jpg";
  EXPECT_EQ(jpegmeta::getComments(file), "");
  try {
    jpegmeta::setComments("x", file);
    ADD_FAILURE() << "no error";
  } catch (const jpegmeta::FileError& e) {
    // The error keeps ENOENT as its code and the system's message text in what().
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
  }
  // The write must not create the missing folder.
  EXPECT_FALSE(fs::exists(folder.path() / "gone"));
}

// A write refused part way (the file-size limit stops it after 1000 bytes) leaves the
// original byte for byte and no temporary file behind.
TEST(Segments, WriteFailingPartWayLeavesTheFileAsItWas) {
  TempFolder folder;
  const fs::path file = folder.path() / "a.jpg";
  const Bytes before = soi + app0 + seg(0xFE, "old") + sof0 + Bytes(4000, '\x55');
  spill(file, before);

  bool failed = false;
  // The file is over 4000 bytes, so any complete rewrite goes past the 1000-byte limit and fails
  // with EFBIG.
  ASSERT_NO_FATAL_FAILURE(vexilo::test::with_file_size_limit(1000, [&] {
    try {
      jpegmeta::setComments("new", file);
    } catch (const jpegmeta::FileError& e) {
      failed = e.code() == std::errc::file_too_large;
    }
  }));

  EXPECT_TRUE(failed);
  // The failed write must leave the original intact and no partial copy beside it.
  EXPECT_EQ(slurp(file), before);
  EXPECT_EQ(folder.entries(), std::vector<fs::path>{"a.jpg"});
}

TEST(Segments, WriteKeepsPermissionsAndLinks) {
  TempFolder folder;
  const fs::path file = folder.path() / "a.jpg";
  spill(file, baseline);
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  const fs::path link = folder.path() / "link.jpg";
  fs::create_symlink("a.jpg", link);

  // Writing through the symlink must change its target, leave the link a link and keep the
  // target's mode 0640; two entries means no extra file was left.
  jpegmeta::setComments("via link", link);

  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(jpegmeta::getComments(file), "via link");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(folder.entries().size(), 2u);
}

// The application passes paths relative to its working folder.
TEST(Segments, RelativePathInTheWorkingFolder) {
  TempFolder folder;
  spill(folder.path() / "a.jpg", baseline);
  const fs::path before = fs::current_path();
  fs::current_path(folder.path());
  jpegmeta::setComments("here", "a.jpg");
  const Bytes comment = jpegmeta::getComments("a.jpg");
  // The working folder is restored before any expectation is checked, so the process does not stay
  // inside a folder that is deleted when the test ends.
  fs::current_path(before);
  EXPECT_EQ(comment, "here");
  EXPECT_EQ(folder.entries(), std::vector<fs::path>{"a.jpg"});
}

// --- a real picture encoded by libjpeg ---

std::vector<unsigned char> test_pixels(int width, int height) {
  // Three bytes per pixel, in RGB order.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // At 64×48, x*4 reaches at most 252, y*5 at most 235 and (x^y)*3 at most 189, so no channel
      // wraps and every pixel can be told apart.
      p[0] = static_cast<unsigned char>(x * 4);
      p[1] = static_cast<unsigned char>(y * 5);
      p[2] = static_cast<unsigned char>((x ^ y) * 3);
    }
  return rgb;
}

struct Decoded {
  std::vector<unsigned char> pixels;
  std::vector<Bytes> comments;
};

Decoded decode_jpeg(const Bytes& jpeg) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // jpeg_std_error installs libjpeg's default handler, which ends the process on a decoding error
  // instead of returning.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  // Must come before jpeg_read_header; otherwise libjpeg discards COM markers and marker_list
  // would hold no comments.
  jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  Decoded d;
  for (auto* m = cinfo.marker_list; m; m = m->next)
    if (m->marker == JPEG_COM) d.comments.emplace_back(reinterpret_cast<const char*>(m->data), m->data_length);
  jpeg_start_decompress(&cinfo);
  const std::size_t stride = std::size_t{cinfo.output_width} * cinfo.output_components;
  d.pixels.resize(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Each call to jpeg_read_scanlines decodes one row and advances output_scanline, which picks
    // the next row's place in pixels.
    JSAMPROW row = &d.pixels[cinfo.output_scanline * stride];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return d;
}

TEST(Segments, RealJpegKeepsItsPixelsAndShowsTheComment) {
  TempFolder folder;
  const fs::path file = folder.path() / "real.jpg";
  const Bytes original = vexilo::test::encode_jpeg(vexilo::test::JpegSpec(64, 48), test_pixels(64, 48).data());
  spill(file, original);
  const Decoded before = decode_jpeg(original);
  ASSERT_TRUE(before.comments.empty());

  const Bytes referrer = "http://sfbay.craigslist.org/sfc/art/123.html";
  jpegmeta::setComments(referrer, file);

  const Bytes tagged = slurp(file);
  // The file grows by the comment's text plus 4 bytes: FF FE and the two length bytes.
  EXPECT_EQ(tagged.size(), original.size() + 4 + referrer.size());
  EXPECT_EQ(jpegmeta::getComments(file), referrer);
  const Decoded after = decode_jpeg(tagged);
  // The pixels must decode exactly as before, so the comment changed no image data.
  EXPECT_EQ(after.pixels, before.pixels);
  EXPECT_EQ(after.comments, std::vector<Bytes>{referrer});

  // Exiv2 must also find the comment libjpeg saw.
  auto image = Exiv2::ImageFactory::open(file.string());
  ASSERT_TRUE(image.get());
  image->readMetadata();
  EXPECT_EQ(image->comment(), referrer);
}

}  // namespace
