#include "jpegmeta/segments.h"

#include <algorithm>

namespace jpegmeta {
namespace {

constexpr unsigned char byte_ff = 0xFF;
constexpr std::size_t max_payload = 0xFFFF - 2;

bool is(char byte, unsigned char value) { return static_cast<unsigned char>(byte) == value; }

}  // namespace

Walk _process(const std::filesystem::path& file, std::uint8_t target) {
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
    if (code == target) {
      walk.found = true;
      return walk;
    }
    const std::uint64_t length = getNr(walk.length);
    if (length < 2) return walk;
    in.skip(length - 2);
  }
}

std::optional<Bytes> _read(const std::filesystem::path& file, std::uint8_t marker) {
  Walk walk;
  Bytes payload;
  try {
    walk = _process(file, marker);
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

void _write(const Bytes& value, const std::filesystem::path& file, std::uint8_t marker) {
  Walk walk = _process(file, marker);
  if (!walk.found && !walk.frame) throw NoImageFound();

  if (value.size() > max_payload)
    throw ValueError("a segment holds at most 65533 bytes, not " + std::to_string(value.size()));
  Bytes segment;
  segment.reserve(value.size() + 4);
  segment += static_cast<char>(byte_ff);
  segment += static_cast<char>(marker);
  segment += setNr(value.size() + 2, "short");
  segment += value;

  InputFile& in = walk.file;
  // The walk stopped just after a marker and length field; at least FF D8 comes before them.
  const std::uint64_t start = in.position() - 4;
  std::uint64_t rest = start;
  if (walk.found) {
    // A length below 2 would put the rest inside the old marker and length bytes.
    const std::uint64_t length = std::max<std::uint64_t>(getNr(walk.length), 2);
    rest = start + 2 + length;  // start is below 2^63 and length below 2^16
  }

  FileReplacement out(file);
  out.copy(in, 0, start);
  out.write(segment);
  out.copy_rest(in, rest);
  const unsigned permissions = in.permissions();
  in.close();
  out.commit(permissions);
}

Bytes getComments(const std::filesystem::path& file) { return _read(file, marker::COM).value_or(Bytes()); }

void setComments(const Bytes& txt, const std::filesystem::path& file) { _write(txt, file, marker::COM); }

}  // namespace jpegmeta
