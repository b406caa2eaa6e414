// Reads and rewrites one marker segment of a JPEG file on disk: the comment here, APP1 and
// APP2 for the EXIF operations. The walk looks only at the segments between the
// start-of-image marker and the baseline frame header (FF C0); a new segment goes just
// before that header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "jpegmeta/byte_order.h"
#include "jpegmeta/errors.h"
#include "jpegmeta/file_io.h"

namespace jpegmeta {

namespace marker {
inline constexpr std::uint8_t SOI = 0xD8;   // start of image
inline constexpr std::uint8_t SOF0 = 0xC0;  // baseline frame header
inline constexpr std::uint8_t COM = 0xFE;   // comment
inline constexpr std::uint8_t APP1 = 0xE1;
inline constexpr std::uint8_t APP2 = 0xE2;
}  // namespace marker

namespace segments {
// The unit's debug switch; nothing here reads it.
inline bool DEBUG = false;
}  // namespace segments

// Which segment of a code a walk wants, by the start of its payload: one whose first `size`
// bytes `holds` accepts. The default wants the first segment of the code, whatever it holds.
// A write that replaces such a segment keeps its first `kept` bytes (an identifier) in front of
// the rest of the new payload.
struct Beginning {
  std::size_t size = 0;
  bool (*holds)(std::string_view start) = nullptr;
  std::size_t kept = 0;
};

// Where a marker walk stopped. At most one flag is set; with neither, the walk found
// nothing and `length` and `file` mean nothing.
struct Walk {
  bool found = false;  // the wanted segment
  bool frame = false;  // the baseline frame header came first
  Bytes length;        // the two length bytes of the segment where the walk stopped
  InputFile file;      // positioned at that segment's first payload byte
};

// Walks the segments of `file` to the first one coded `target` whose payload begins as
// `wanted` says, or to FF C0; a segment with that code and another beginning is passed over
// like any other. Throws NoJPEGFound when the file does not begin with FF D8, FileError when it
// cannot be read.
Walk _process(const std::filesystem::path& file, std::uint8_t target, const Beginning& wanted = {});

// The payload of the first segment coded `marker` that begins as `wanted` says; absent when
// FF C0 comes first; empty when the file cannot be read or is no JPEG. Throws NoImageFound
// when the walk found nothing.
std::optional<Bytes> _read(const std::filesystem::path& file, std::uint8_t marker, const Beginning& wanted = {});

// Replaces the first segment coded `marker` that begins as `wanted` says by one holding
// `value`, or inserts one before FF C0. Throws NoJPEGFound, NoImageFound, FileError, or
// ValueError for a value over 65533 bytes; on any failure the file is left as it was.
void _write(const Bytes& value, const std::filesystem::path& file, std::uint8_t marker, const Beginning& wanted = {});

// What _write makes of a file held in memory: jpeg is the whole file, the result the whole new
// file. _write is this on the file's bytes, so the two always agree. Throws NoJPEGFound,
// NoImageFound and ValueError as _write does.
Bytes withSegment(std::string_view jpeg, const Bytes& value, std::uint8_t marker, const Beginning& wanted = {});

// The comment of the file; empty when it has none, cannot be read or is no JPEG.
Bytes getComments(const std::filesystem::path& file);

// Stores txt as the comment of the file (the errors of _write).
void setComments(const Bytes& txt, const std::filesystem::path& file);

// What setComments makes of a file held in memory.
Bytes withComments(std::string_view jpeg, const Bytes& txt);

}  // namespace jpegmeta
