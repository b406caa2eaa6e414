// The APP1 and APP2 segments of JPEG files read and written as EXIF blocks, and the
// library's self-test over a folder of pictures.
#pragma once

#include <filesystem>
#include <optional>

#include "jpegmeta/exif.h"
#include "jpegmeta/segments.h"

namespace jpegmeta {

// The block of the file's first APP1 segment that begins with "Exif\0\0" (an XMP or any
// other APP1 is not EXIF); nothing when FF C0 comes first. A file that
// cannot be read or is no JPEG gives the block of an empty payload. Throws NoImageFound
// when the walk finds neither, and the block's own failures.
std::optional<Exif> getExif(const std::filesystem::path& file);
// Stores the block as that APP1 segment, or inserts one before FF C0; every other segment,
// XMP included, stays as it was. The payload is built before the file is
// opened, so a block that binary refuses leaves the file untouched; otherwise the
// failures of _write.
void setExif(const Exif& exif, const std::filesystem::path& file);
// The same with the first APP2 segment whose payload holds TIFF data ("II" or "MM") after
// its 6-byte identifier, read exactly like an EXIF payload; a rewrite of that segment keeps its
// identifier, and ICC profiles and every other APP2 pass through byte for byte.
std::optional<Exif> getExif2(const std::filesystem::path& file);
void setExif2(const Exif& exif, const std::filesystem::path& file);

// The self-test's fixed folder.
inline const std::filesystem::path default_test_folder = "/test";

// Reads both segments of every ".jpg" file in folder and prints, per file, which blocks
// it has and how many entries, then every tag label by how often it was seen. The segment
// unit's DEBUG is `debug` for the run. A folder that cannot be listed is a FileError.
void test(bool debug = true, const std::filesystem::path& folder = default_test_folder);

}  // namespace jpegmeta
