/*
 * Walks the marker segments of a JPEG from its start-of-image marker until it meets the frame
 * header FF C0 or the first segment with the wanted code whose payload passes a Beginning test.
 * _read runs that walk over a file and returns the payload it stopped at. withSegment runs the
 * same walk over bytes in memory and builds a copy with that payload replaced, or with a new
 * segment inserted before the frame header. _write reads the whole file, rebuilds it with
 * withSegment and hands the result to FileReplacement, and the comment functions do the same with
 * COM segments.
 */
#include "jpegmeta/segments.h"

#include <algorithm>

namespace jpegmeta {
namespace {

constexpr unsigned char byte_ff = 0xFF;
// A segment's length field is 16 bits and counts its own two bytes, which leaves 65533 bytes for
// the payload.
constexpr std::size_t max_payload = 0xFFFF - 2;
constexpr std::size_t read_chunk = 64 * 1024;

bool is(char byte, unsigned char value) { return static_cast<unsigned char>(byte) == value; }

}  // namespace

// When found is set, the returned file is positioned at the first payload byte, just after the
// length bytes, which _read relies on.
Walk _process(const std::filesystem::path& file, std::uint8_t target, const Beginning& wanted) {
  Walk walk;
  walk.file = InputFile(file);
  InputFile& in = walk.file;

  Bytes start = in.read(2);
  if (start.size() != 2 || !is(start[0], byte_ff) || !is(start[1], marker::SOI)) throw NoJPEGFound();

  for (;;) {
    Bytes ff = in.read(1);
    if (ff.size() != 1 || !is(ff[0], byte_ff)) return walk;

    Bytes head = in.read(3);
    if (head.size() != 3) return walk;
    const auto code = static_cast<unsigned char>(head[0]);
    walk.length = head.substr(1);

    // The frame header is tested first, so it can never be the segment found.
    if (code == marker::SOF0) {
      walk.frame = true;
      return walk;
    }
    const std::uint64_t length = getNr(walk.length);
    if (code == target) {
      if (!wanted.holds) {
        walk.found = true;
        return walk;
      }
      // A segment too short to hold wanted.size payload bytes is passed over; the APP2 test, for
      // example, needs a length of at least 10.
      if (length >= 2 + wanted.size) {
        const std::uint64_t payload = in.position();
        const bool begins = wanted.holds(in.read(wanted.size));
        // The seek back undoes the peek, so a match leaves the file at the payload start and a
        // miss lets skip count from the right place.
        in.seek(payload);
        if (begins) {
          walk.found = true;
          return walk;
        }
      }
    }
    if (length < 2) return walk;
    in.skip(length - 2);
  }
}

// A file that cannot be opened or is no JPEG gives an empty payload rather than nothing; a frame
// header met first gives nothing; a walk that ends with neither throws NoImageFound.
std::optional<Bytes> _read(const std::filesystem::path& file, std::uint8_t marker, const Beginning& wanted) {
  Walk walk;
  Bytes payload;
  try {
    walk = _process(file, marker, wanted);
    if (walk.found) {
      const std::uint64_t length = getNr(walk.length);
      if (length >= 2) payload = walk.file.read(static_cast<std::size_t>(length - 2));
    }
  } catch (const NoJPEGFound&) {
    return Bytes();
  } catch (const FileError&) {
    return Bytes();
  }
  walk.file.close();
  if (!walk.found && !walk.frame) throw NoImageFound();
  if (walk.frame) return std::nullopt;
  return payload;
}

Bytes withSegment(std::string_view jpeg, const Bytes& value, std::uint8_t marker, const Beginning& wanted) {
  if (jpeg.size() < 2 || !is(jpeg[0], byte_ff) || !is(jpeg[1], marker::SOI)) throw NoJPEGFound();

  // The walk of _process, over the bytes: `start` is the FF of the segment where it stops.
  bool found = false, frame = false;
  std::uint64_t start = 2, length = 0;
  for (;;) {
    if (start >= jpeg.size() || !is(jpeg[start], byte_ff)) break;
    if (jpeg.size() - start < 4) break;
    const auto code = static_cast<unsigned char>(jpeg[start + 1]);
    length = getNr(jpeg.substr(start + 2, 2));
    if (code == marker::SOF0) {
      frame = true;
      break;
    }
    if (code == marker &&
        (!wanted.holds || (length >= 2 + wanted.size && wanted.holds(jpeg.substr(start + 4, wanted.size))))) {
      found = true;
      break;
    }
    if (length < 2) break;
    // Each step passes the marker, the code and the length: from start 2 with length 16, the next
    // segment starts at 20.
    start += 2 + length;  // below 2^63: start is within the bytes, length below 2^16
  }
  if (!found && !frame) throw NoImageFound();

  if (value.size() > max_payload)
    throw ValueError("a segment holds at most 65533 bytes, not " + std::to_string(value.size()));
  // A length below 2 would put the rest inside the old marker and length bytes.
  const std::uint64_t rest = found ? start + 2 + std::max<std::uint64_t>(length, 2) : start;
  const std::string_view after = rest < jpeg.size() ? jpeg.substr(rest) : std::string_view();

  // The identifier kept: `found` means the segment holds `wanted.size` bytes, and `kept` is
  // at most that.
  const std::size_t kept = found ? std::min(wanted.kept, value.size()) : 0;

  Bytes out;
  out.reserve(start + 4 + value.size() + after.size());
  out.append(jpeg.substr(0, start));
  out += static_cast<char>(byte_ff);
  out += static_cast<char>(marker);
  out += setNr(value.size() + 2, "short");
  // The first kept bytes of the old payload take the place of the same number of bytes at the
  // front of value, so the length stays value.size() + 2; with a kept of 6, an APP2 segment keeps
  // its identifier.
  out.append(jpeg.substr(start + 4, kept));
  out.append(value, kept);
  out.append(after);
  return out;
}

void _write(const Bytes& value, const std::filesystem::path& file, std::uint8_t marker, const Beginning& wanted) {
  InputFile in(file);
  Bytes jpeg;
  for (;;) {
    const Bytes part = in.read(read_chunk);
    jpeg += part;
    if (part.size() < read_chunk) break;
  }
  const Bytes written = withSegment(jpeg, value, marker, wanted);

  FileReplacement out(file);
  out.write(written);
  const unsigned permissions = in.permissions();
  in.close();
  out.commit(permissions);
}

// value_or turns a frame header met first into an empty comment, but a file with neither a COM
// segment nor a frame header still throws NoImageFound.
Bytes getComments(const std::filesystem::path& file) { return _read(file, marker::COM).value_or(Bytes()); }

void setComments(const Bytes& txt, const std::filesystem::path& file) { _write(txt, file, marker::COM); }

Bytes withComments(std::string_view jpeg, const Bytes& txt) { return withSegment(jpeg, txt, marker::COM); }

}  // namespace jpegmeta
