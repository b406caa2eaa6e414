// A regular file read whole into memory: the decoders work on bytes in memory, and so does the
// EXIF step, which rewrites the file as a whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexilo::imaging {

class WholeFile {
 public:
  // Opens path without blocking; a missing file, a folder or anything but a regular file (a
  // named pipe, a device) is an IOError at once.
  explicit WholeFile(const std::string& path);
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // The size the file had when it was opened.
  std::uint64_t size() const { return size_; }
  // Reads up to that size; a file that shrank meanwhile gives what is there.
  std::vector<std::uint8_t> read() const;
  // The same into bytes, whose memory is reused when it is large enough.
  void read(std::vector<std::uint8_t>& bytes) const;

 private:
  std::string path_;
  std::uint64_t size_ = 0;
  int fd_;
};

}  // namespace vexilo::imaging
