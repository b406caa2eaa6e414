// The two kinds of file access the segment unit needs: reading with seeks, and replacing a
// file as a whole so that a failure part way leaves the old content in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "jpegmeta/byte_order.h"

namespace jpegmeta {

// A file open for reading; closed when it goes out of scope. Failures throw FileError.
class InputFile {
 public:
  InputFile() = default;
  explicit InputFile(const std::filesystem::path& path);
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Up to n bytes from the current position; fewer only where the file ends.
  Bytes read(std::size_t n);
  // Moves to an absolute offset, which may lie past the end (reads there give nothing).
  void seek(std::uint64_t offset);
  // Moves forward by n bytes.
  void skip(std::uint64_t n);
  std::uint64_t position() const noexcept { return position_; }
  // The permission bits of the open file.
  unsigned permissions() const;
  const std::filesystem::path& path() const noexcept { return path_; }
  bool is_open() const noexcept { return fd_ >= 0; }
  void close() noexcept;

 private:
  int fd_ = -1;
  std::uint64_t position_ = 0;
  std::filesystem::path path_;
};

// New content for an existing file, written to a temporary file beside it and renamed over
// it by commit(). Until then, and whenever something fails, the original stays untouched;
// an uncommitted temporary file is removed.
class FileReplacement {
 public:
  explicit FileReplacement(const std::filesystem::path& path);
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  void write(std::string_view bytes);
  // Copies the bytes [from, to) of source; throws when the source ends before `to`.
  void copy(InputFile& source, std::uint64_t from, std::uint64_t to);
  // Copies from `from` to the end of source.
  void copy_rest(InputFile& source, std::uint64_t from);
  // Gives the new file these permission bits, flushes it and renames it over the original.
  void commit(unsigned permissions);

 private:
  void copy_until(InputFile& source, std::uint64_t from, std::uint64_t to, bool to_end);

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
};

}  // namespace jpegmeta
