// The named properties of an EXIF block and the short text of a rational.
#include <gtest/gtest.h>

#include "jpegmeta/exif.h"
#include "tests/jpegmeta/exif_fixtures.h"

using namespace exif_test;

namespace {

// Wraps Value::pair in a list of one, the shape that the resolution, exposure, focal length and
// subject distance entries take in ReadOnlyTexts.
Value pair(std::int64_t n, std::int64_t d) { return Value::pair(n, d); }
Value one_pair(std::int64_t n, std::int64_t d) { return Value::list({pair(n, d)}); }

// A block with an EXIF list that a rebuild can write.
Exif block(const Bytes& mark = "MM") {
  // IFD0 gets an EXIF pointer entry, typed 4 with a value of 0. Without it, binary() throws
  // ValueError once an EXIF entry such as the comments has been set, as the block built by
  // parent_block alone shows.
  Exif b = parent_block(mark);
  b.set(0x8769, 0, b.ifd0, 4);
  return b;
}

// The cases show one integer division of both numbers by ten (15/1000 gives 1/100, and 100/32000
// only gives 10/3200). A numerator above the denominator then prints as a quotient with two
// decimals, so 35/10 becomes 3/1 and prints as 3.00. A zero denominator, or a value that is not
// one pair, prints as its repr.
TEST(NumTuple, OneStepOfTenThenAQuotientOrAFraction) {
  struct Case {
    Value num;
    std::string text;
  };
  const std::vector<Case> cases{
      {pair(1, 60), "1/60"},
      {pair(10, 600), "1/60"},
      {pair(10, 3200), "1/320"},
      {pair(100, 32000), "10/3200"},
      {pair(15, 1000), "1/100"},
      {pair(3, 2), "1.50"},
      {pair(35, 10), "3.00"},
      {pair(63, 10), "6.00"},
      {pair(50, 1), "50.00"},
      {pair(10, 10), "1/1"},
      {pair(1, 1), "1/1"},
      {pair(0, 1), "0/1"},
      {pair(5, 0), "(5, 0)"},
      {Value::tuple({5}), "(5,)"},
      {Value::list({pair(1, 2), pair(3, 4)}), "[(1, 2), (3, 4)]"},
      {Value(7), "7"},
      {pair(4294967295LL, 3), "1431655765.00"},
  };
  // The repr of the input is streamed on failure, so the failing case can be told apart.
  for (const Case& c : cases) EXPECT_EQ(jpegmeta::_numTuple(c.num), c.text) << jpegmeta::repr(c.num);
}

// Each setter returns false when it adds the entry and true when it replaces one, as the two
// description calls show.
TEST(ExifProperties, PlainTextsReadBackWhatWasSet) {
  Exif b = block("II");
  EXPECT_EQ(b.getDescription(), Value());
  EXPECT_FALSE(b.setDescription("a picture"));
  EXPECT_TRUE(b.setDescription("another picture"));
  EXPECT_FALSE(b.setArtist("me"));
  EXPECT_FALSE(b.setSoftware("Vexilo"));
  // The block is written and read again, so the getters see parsed entries rather than the lists
  // as set.
  const Exif back(b.binary());
  EXPECT_EQ(back.getDescription(), Value("another picture"));
  EXPECT_EQ(back.getArtist(), Value(" me"));  // a short text gets blanks in front
  EXPECT_EQ(back.getSoftware(), Value("Vexilo"));
  // After the rebuild, every IFD0 entry is typed 2 except the EXIF pointer, which keeps type 4.
  for (const auto& t : back.ifd0) EXPECT_EQ(t.type, t.number() == jpegmeta::pointer::EXIF ? 4u : 2u);
}

// A stored comment starts with an eight-byte code. Only the ASCII code gives text: its inner zero
// bytes are dropped and white space is trimmed from the start. Trailing blanks before trailing
// zero bytes survive.
TEST(ExifProperties, CommentsAreAsciiCodedAndTrimmed) {
  struct Case {
    std::string name;
    Bytes stored;
    Value read;
  };
  const std::vector<Case> cases{
      {"ascii", "ASCII\0\0\0hello"s, "hello"},
      {"unicode", "UNICODE\0h\0i\0"s, Value()},
      {"zero bytes stop the trimming at the end", "ASCII\0\0\0  hi  \0\0"s, "hi  "},
      {"white space of every kind", "ASCII\0\0\0\t\n\v\f\r hi \r\n"s, "hi"},
      {"inner zero bytes go", "ASCII\0\0\0h\0i"s, "hi"},
      {"code alone", "ASCII\0\0\0"s, ""},
      {"shorter than a code", "ASCII"s, Value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exif b = block();
    // 37510 goes in the EXIF list, typed 7, with the code bytes stored as they stand.
    b.set(37510, c.stored, b.exif, 7);
    EXPECT_EQ(Exif(b.binary()).getComments(), c.read);
  }
  Exif b = block();
  EXPECT_EQ(b.getComments(), Value());
  EXPECT_FALSE(b.setComments("hello"));
  // setComments appends its entry at the end of the EXIF list, typed 7.
  EXPECT_EQ(b.exif.back().type, 7u);
  EXPECT_EQ(Exif(b.binary()).getComments(), Value("hello"));

  // The comments land in the EXIF list, but no IFD0 entry leads to it, so the write fails.
  Exif no_pointer = parent_block("MM");
  no_pointer.setComments("hello");
  EXPECT_THROW(no_pointer.binary(), jpegmeta::ValueError);
}

TEST(ExifProperties, OriginalDateFallsBackAndIgnoresZeroDates) {
  const Bytes date = "2003:12:14 12:01:44";
  Exif b = block();
  EXPECT_EQ(b.getOriginalDate(), Value());
  // With only 36868 present, its date is the result.
  b.set(36868, "2001:01:01 00:00:00", b.exif, 2);
  EXPECT_EQ(b.getOriginalDate(), Value("2001:01:01 00:00:00"));
  // A zero date, even padded with blanks, reads as no date and does not fall back to 36868.
  b.set(36867, " 0000:00:00 00:00:00 ", b.exif, 2);
  EXPECT_EQ(b.getOriginalDate(), Value());
  // An empty 36867 does fall back.
  b.set(36867, "", b.exif, 2);
  EXPECT_EQ(b.getOriginalDate(), Value("2001:01:01 00:00:00"));

  // Each call prints a SET line with the tag in hex (9003 is 36867). The line after it matches
  // what getOriginalDate then gives, which is empty for the zero date.
  CoutCapture out;
  EXPECT_TRUE(b.setOriginalDate(date));
  EXPECT_TRUE(b.setOriginalDate("0000:00:00 00:00:00"));
  EXPECT_EQ(out.lines(),
            (std::vector<std::string>{"SET EXIF 9003 " + date, date, "SET EXIF 9003 0000:00:00 00:00:00", ""}));
}

TEST(ExifProperties, CameraNamesMakeFirstWhateverTheOrder) {
  Exif model_first = block();
  model_first.setCameraModel("PowerShot");
  model_first.setCameraMake("Canon");
  Exif make_first = block();
  make_first.setCamera("Canon", "PowerShot");
  for (const Exif* b : {&model_first, &make_first}) {
    EXPECT_EQ(b->getCamera(), Value("Maker: Canon, Model: PowerShot"));
    EXPECT_EQ(b->getCameraMake(), Value("Canon"));
    EXPECT_EQ(b->getCameraModel(), Value("PowerShot"));
  }
  // setCamera adds the make before the model, so 271 stands second here.
  EXPECT_EQ(make_first.ifd0[1].number(), 271);

  Exif only_make = block();
  EXPECT_EQ(only_make.getCamera(), Value());
  // A nullopt part is left as it is. A missing model prints as nothing after "Model: ".
  only_make.setCamera("Nikon", std::nullopt);
  EXPECT_EQ(only_make.getCamera(), Value("Maker: Nikon, Model: "));
  only_make.setCamera(std::nullopt, "D70");
  EXPECT_EQ(only_make.getCamera(), Value("Maker: Nikon, Model: D70"));
  // The second setCamera replaced nothing and added only the model, so the list holds no second
  // make.
  EXPECT_EQ(only_make.ifd0.size(), 3u);
}

TEST(ExifProperties, ReadOnlyTexts) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::uint16_t, Value>> entries;  // tag, value; types chosen below
    // Read through a pointer to member, so one loop runs every getter.
    Value (Exif::*getter)() const;
    Value expected;
  };
  const std::vector<Case> cases{
      {"resolution in inches",
       {{282, one_pair(72, 1)}, {283, one_pair(72, 1)}, {296, 2}},
       &Exif::getXYResolution,
       "72 X 72 Inch"},
      {"resolution shows numerators",
       {{282, one_pair(144, 2)}, {283, one_pair(300, 1)}, {296, 3}},
       &Exif::getXYResolution,
       "144 X 300 Centimeter"},
      {"resolution in an unknown unit",
       {{282, one_pair(72, 1)}, {283, one_pair(72, 1)}, {296, 5}},
       &Exif::getXYResolution,
       "72 X 72 unit 5: unknown"},
      {"resolution without a unit", {{282, one_pair(72, 1)}, {283, one_pair(72, 1)}}, &Exif::getXYResolution, Value()},
      {"daylight", {{37384, 1}}, &Exif::getLightSource, "daylight"},
      {"light source without a text", {{37384, 4}}, &Exif::getLightSource, "type 4: unknown"},
      {"no light source", {}, &Exif::getLightSource, Value()},
      {"flash did not fire", {{37385, 0}}, &Exif::getFlash, "did't fire"},
      {"flash without a text", {{37385, 2}}, &Exif::getFlash, "action 2: unknown"},
      {"no flash", {}, &Exif::getFlash, Value()},
      {"exposure and program", {{33434, one_pair(1, 60)}, {34850, 2}}, &Exif::getExposure, "1/60 sec, program: normal"},
      {"exposure without program", {{33434, one_pair(1, 60)}}, &Exif::getExposure, "1/60 sec, program: unknown"},
      {"exposure with program 0",
       {{33434, one_pair(1, 60)}, {34850, 0}},
       &Exif::getExposure,
       "1/60 sec, program: unknown"},
      {"exposure with program 9",
       {{33434, one_pair(1, 60)}, {34850, 9}},
       &Exif::getExposure,
       "1/60 sec, program 9: unknown"},
      {"program without exposure", {{34850, 2}}, &Exif::getExposure, Value()},
      {"focal length", {{37386, one_pair(63, 10)}}, &Exif::getFocalLength, "6.00 mm"},
      {"subject distance of 0", {{37382, one_pair(0, 1)}}, &Exif::getSubjectDistance, "0/1 m"},
      {"no subject distance", {}, &Exif::getSubjectDistance, Value()},
      // Entries added are written in tag order, which is the walk order once read back.
      {"pixel size in walk order", {{40963, 480}, {40962, 640}}, &Exif::getPixelsResolution, Value::list({640, 480})},
      {"pixel width alone", {{40962, 640}}, &Exif::getPixelsResolution, 640},
      {"image size", {{256, 640}, {257, 480}}, &Exif::getImageSize, Value::list({640, 480})},
      {"no image size", {}, &Exif::getImageSize, Value()},
      {"date", {{306, "2003:12:14 12:01:44"}}, &Exif::getDate, "2003:12:14 12:01:44"},
      {"brightness", {{37379, "\xFF\xFF\xFF\xFE\0\0\0\x02"s}}, &Exif::getBrightness, "\xFF\xFF\xFF\xFE\0\0\0\x02"s},
      {"maker note", {{37500, "Nikon\0\x02\x10"s}}, &Exif::getMakerNote, "Nikon\0\x02\x10"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Bytes mark : {"MM", "II"}) {
      Exif b = block(mark);
      for (const auto& [tag, value] : c.entries) {
        // Sequences are typed 5. Texts are typed 2 for tag 306, 10 for 37379 and 7 otherwise.
        // Numbers are typed 4 from tag 40962 and 3 below it. For example, {40962, 640} becomes a
        // type-4 entry and {296, 2} a type-3 one.
        const std::uint64_t type = value.isSequence() ? 5
                                   : value.isString() ? (tag == 306     ? 2
                                                         : tag == 37379 ? 10
                                                                        : 7)
                                   : tag >= 40962     ? 4
                                                      : 3;
        // Tags from 0x8000 go to the EXIF list, so 33434 lands there and 282 in IFD0.
        b.set(tag, value, tag >= 0x8000 ? b.exif : b.ifd0, type);
      }
      // Each case runs in both byte orders, and the block is rebuilt and read back before the
      // getter runs.
      EXPECT_EQ((Exif(b.binary()).*c.getter)(), c.expected) << mark;
    }
  }
}

}  // namespace
