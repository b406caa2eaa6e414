// Writes the seeds of the EXIF fuzz target into the folder given: camera blocks that
// Exiv2 encodes in both byte orders, with and without a thumbnail or a maker note, as APP1 payloads, a
// block whose entries all share one value, and one whose IFD0 holds entries of types the
// lists pass over and shares a value with IFD1.
#include <cstdio>
#include <fstream>
#include <string>

#include <exiv2/exiv2.hpp>

#include "tests/jpegmeta/camera_exif.h"
#include "tests/jpegmeta/shared_value.h"

namespace {

using vexilo_test::mm;

std::string entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const std::string& field) {
  return mm(tag, 2) + mm(type, 2) + mm(count, 4) + field + std::string(4 - field.size(), '\0');
}

// Big-endian: IFD0 with a make, a resolution that IFD1 reads too, a FLOAT, a DOUBLE and an
// EXIF pointer typed IFD (13); the EXIF directory with a date; IFD1 with a thumbnail.
std::string unlisted_and_ifd1() {
  const std::uint32_t ifd0 = 8, make = ifd0 + 2 + 5 * 12 + 4, resolution = make + 6, doubles = resolution + 8;
  const std::uint32_t exif = doubles + 8, date = exif + 2 + 12 + 4, ifd1 = date + 20, thumb = ifd1 + 2 + 3 * 12 + 4;
  const std::string thumbnail = std::string("\xFF\xD8", 2) + "thumb" + std::string("\xFF\xD9", 2);
  return std::string("Exif\0\0MM\0\x2A", 10) + mm(ifd0, 4) + mm(5, 2) + entry(271, 2, 6, mm(make, 4)) +
         entry(282, 5, 1, mm(resolution, 4)) + entry(0xC000, 11, 1, "\x3F\xC0") + entry(0xC001, 12, 1, mm(doubles, 4)) +
         entry(0x8769, 13, 1, mm(exif, 4)) + mm(ifd1, 4) + std::string("Canon\0", 6) + mm(72, 4) + mm(1, 4) +
         std::string("\x40\x09\x21\xFB\x54\x44\x2D\x18", 8) + mm(1, 2) + entry(0x9003, 2, 20, mm(date, 4)) + mm(0, 4) +
         std::string("2004:05:06 07:08:09\0", 20) + mm(3, 2) + entry(282, 5, 1, mm(resolution, 4)) +
         entry(0x0201, 4, 1, mm(thumb, 4)) + entry(0x0202, 4, 1, mm(thumbnail.size(), 4)) + mm(0, 4) + thumbnail;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: exif_seeds <folder>\n");
    return 2;
  }
  const std::string thumbnail = std::string("\xFF\xD8\xFF\xDB", 4) + "thumbnail" + std::string("\xFF\xD9", 2);
  struct Seed {
    const char* name;
    Exiv2::ByteOrder order;
    bool with_thumbnail;
    bool with_maker_note = false;
  };
  for (const Seed& s :
       {Seed{"camera-mm", Exiv2::bigEndian, true}, Seed{"camera-ii", Exiv2::littleEndian, true},
        Seed{"plain-mm", Exiv2::bigEndian, false}, Seed{"plain-ii", Exiv2::littleEndian, false},
        Seed{"maker-note-mm", Exiv2::bigEndian, true, true}, Seed{"maker-note-ii", Exiv2::littleEndian, false, true}}) {
    Exiv2::ExifData data = vexilo_test::camera_exif(s.with_thumbnail ? thumbnail : "");
    if (s.with_maker_note) {
      // A Canon maker note: a directory at its start, offsets from the TIFF header.
      data["Exif.Canon.ImageType"] = "IMG:PowerShot S40 JPEG";
      data["Exif.Canon.OwnerName"] = "someone";
      Exiv2::UShortValue settings;
      settings.read("92 2 0 4 0 0 0 3 1 0 0 0 0 0 0 0");
      data.add(Exiv2::ExifKey("Exif.Canon.CameraSettings"), &settings);
    }
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, s.order, data);
    std::ofstream out(std::string(argv[1]) + "/" + s.name, std::ios::binary);
    out.write("Exif\0\0", 6);
    out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
    if (!out) return 1;
  }
  // Small enough for the fuzzer's input size: 300 entries on one 400-byte value.
  std::ofstream shared(std::string(argv[1]) + "/shared-value", std::ios::binary);
  shared << vexilo_test::shared_value_block(300, 1, 400, 400);
  std::ofstream unlisted(std::string(argv[1]) + "/unlisted-and-ifd1", std::ios::binary);
  unlisted << unlisted_and_ifd1();
  return shared && unlisted ? 0 : 1;
}
