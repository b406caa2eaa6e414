// Helpers of the tests that read and write JPEG files: segments built byte by byte, whole
// files read and written, and a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "jpegmeta/byte_order.h"

namespace jpegmeta_test {

using jpegmeta::Bytes;
using namespace std::string_literals;

// A whole segment: FF, its code, the length and the payload.
inline Bytes seg(unsigned char code, const Bytes& payload) {
  return "\xFF"s + static_cast<char>(code) + jpegmeta::setNr(payload.size() + 2, "short") + payload;
}

inline Bytes slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void spill(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good());
}

// A new folder below the temporary folder, removed with all it holds.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "jpegmeta") {
    Bytes pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  std::vector<std::filesystem::path> entries() const {
    std::vector<std::filesystem::path> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename());
    return names;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace jpegmeta_test
