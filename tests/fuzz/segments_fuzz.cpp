// libFuzzer target for the segment reader and writer: the input is the file on disk.
// The reader may only fail with NoImageFound; a failed write must leave the file byte for
// byte as it was; a successful one must read back and keep every byte outside the segment.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "jpegmeta/segments.h"

namespace fs = std::filesystem;
using jpegmeta::Bytes;

namespace {

fs::path folder;
fs::path file;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "segments_fuzz: %s\n", what);
  std::abort();
}

Bytes slurp() {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void spill(const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) fail("cannot write the input file");
}

bool only_the_file_is_there() {
  auto it = fs::directory_iterator(folder);
  return it != fs::directory_iterator() && it->path() == file && ++it == fs::directory_iterator();
}

// The new file is input[0, P) + segment + input[rest, end) for some P <= rest.
bool is_input_with_segment(const Bytes& input, const Bytes& now, const Bytes& segment) {
  if (now.size() < segment.size()) return false;
  std::size_t prefix = 0;  // bytes both begin with
  while (prefix < input.size() && prefix < now.size() && input[prefix] == now[prefix]) ++prefix;
  std::size_t suffix = 0;  // bytes both end with
  while (suffix < input.size() && suffix < now.size() &&
         input[input.size() - 1 - suffix] == now[now.size() - 1 - suffix])
    ++suffix;
  const std::size_t without = now.size() - segment.size();  // = P + tail length
  const std::size_t lowest = without > suffix ? without - suffix : 0;
  for (std::size_t p = lowest; p <= prefix && p <= without; ++p) {
    const std::size_t tail = without - p;
    if (p + tail <= input.size() && now.compare(p, segment.size(), segment) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "segments-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) fail("cannot make the work folder");
  folder = fs::absolute(pattern);
  file = folder / "input.jpg";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes input(reinterpret_cast<const char*>(data), size);
  spill(input);

  try {
    (void)jpegmeta::getComments(file);
  } catch (const jpegmeta::NoImageFound&) {}
  if (slurp() != input) fail("the reader changed the file");

  // The comment is the input's last bytes, so it may hold markers of its own.
  const Bytes txt = input.substr(size > 12 ? size - 12 : 0);
  bool written = true;
  try {
    jpegmeta::setComments(txt, file);
  } catch (const jpegmeta::Error&) {
    written = false;
  }
  const Bytes now = slurp();
  if (!only_the_file_is_there()) fail("the writer left another file behind");
  if (!written) {
    if (now != input) fail("a failed write changed the file");
    return 0;
  }
  const Bytes segment = "\xFF\xFE" + jpegmeta::setNr(txt.size() + 2, "short") + txt;
  if (!is_input_with_segment(input, now, segment)) fail("the write changed bytes outside the comment segment");
  if (jpegmeta::getComments(file) != txt) fail("the comment does not read back");
  return 0;
}
