// Writes the seeds of the EXIF fuzz target into the folder given: camera blocks that
// Exiv2 encodes in both byte orders, with and without a thumbnail, as APP1 payloads, and a
// block whose entries all share one value.
#include <cstdio>
#include <fstream>
#include <string>

#include <exiv2/exiv2.hpp>

#include "tests/jpegmeta/camera_exif.h"
#include "tests/jpegmeta/shared_value.h"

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
  };
  for (const Seed& s : {Seed{"camera-mm", Exiv2::bigEndian, true}, Seed{"camera-ii", Exiv2::littleEndian, true},
                        Seed{"plain-mm", Exiv2::bigEndian, false}, Seed{"plain-ii", Exiv2::littleEndian, false}}) {
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, s.order, vexilo_test::camera_exif(s.with_thumbnail ? thumbnail : ""));
    std::ofstream out(std::string(argv[1]) + "/" + s.name, std::ios::binary);
    out.write("Exif\0\0", 6);
    out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
    if (!out) return 1;
  }
  // Small enough for the fuzzer's input size: 300 entries on one 400-byte value.
  std::ofstream shared(std::string(argv[1]) + "/shared-value", std::ios::binary);
  shared << vexilo_test::shared_value_block(300, 1, 400, 400);
  return shared ? 0 : 1;
}
