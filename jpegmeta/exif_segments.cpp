#include "jpegmeta/exif_segments.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace jpegmeta {
namespace {

// Only an APP1 that begins with "Exif" and two zero bytes holds EXIF data; XMP and the
// other APP1 kinds pass through.
constexpr Beginning exif_app1{6, [](std::string_view start) { return start == std::string_view("Exif\0\0", 6); }};
// An APP2 holds EXIF data when TIFF data follow its 6-byte identifier, which a rewrite keeps;
// ICC profiles ("ICC_PROFILE\0" and a chunk number), MPF indexes and the other APP2 kinds pass
// through.
constexpr Beginning exif_app2{8,
                              [](std::string_view start) {
                                const std::string_view mark = start.substr(6, 2);
                                return mark == "II" || mark == "MM";
                              },
                              6};

std::optional<Exif> read_block(const std::filesystem::path& file, std::uint8_t code, const Beginning& wanted) {
  std::optional<Bytes> payload = _read(file, code, wanted);
  if (!payload) return std::nullopt;
  return Exif(payload);
}

std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

bool is_jpg_name(std::string name) {
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name.ends_with(".jpg");
}

struct Tally {
  std::uint64_t total = 0;
  std::array<std::uint64_t, 2> in{};  // APP1, APP2
};

}  // namespace

std::optional<Exif> getExif(const std::filesystem::path& file) { return read_block(file, marker::APP1, exif_app1); }
std::optional<Exif> getExif2(const std::filesystem::path& file) { return read_block(file, marker::APP2, exif_app2); }

void setExif(const Exif& exif, const std::filesystem::path& file) {
  _write(exif.binary(), file, marker::APP1, exif_app1);
}
void setExif2(const Exif& exif, const std::filesystem::path& file) {
  _write(exif.binary(), file, marker::APP2, exif_app2);
}

void test(bool debug, const std::filesystem::path& folder) {
  const bool before = segments::DEBUG;
  segments::DEBUG = debug;

  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) throw FileError(ec, folder);

  std::map<std::string, Tally> tally;
  for (const std::string& name : names) {
    if (!is_jpg_name(name)) continue;
    std::cout << padded(name, 40) << '\n';
    std::array<std::optional<Exif>, 2> blocks;
    try {
      blocks[0] = getExif(folder / name);
      blocks[1] = getExif2(folder / name);
    } catch (const std::exception& e) {
      std::cout << e.what() << '\n';
      continue;
    }
    std::uint64_t entries = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      if (!blocks[b]) continue;
      for (Tag& tag : *blocks[b]) {
        Tally& t = tally[tag.niceID()];
        ++entries;
        ++t.total;
        ++t.in[b];
      }
    }
    std::string line;
    if (blocks[0]) line += "has exif ";
    if (blocks[1]) line += "has exif2 ";
    std::cout << line << entries << '\n';
  }

  std::vector<std::pair<std::string, Tally>> sorted(tally.begin(), tally.end());
  // Highest count first; equal counts in descending order of the label.
  std::ranges::sort(sorted, [](const auto& a, const auto& b) {
    if (a.second.total != b.second.total) return a.second.total > b.second.total;
    return a.first > b.first;
  });
  std::cout << "decending sorted tags, by count\n";
  for (const auto& [label, t] : sorted)
    std::cout << padded(label, 30) << " count " << t.total << " e1 count " << t.in[0] << " e2 count " << t.in[1]
              << '\n';

  segments::DEBUG = before;
}

}  // namespace jpegmeta
