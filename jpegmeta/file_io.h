// The two kinds of file access the segment unit needs: reading with seeks, and rewriting a
// file as a whole from new content built in memory first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "jpegmeta/byte_order.h"

namespace jpegmeta {

// A regular file open for reading; closed when it goes out of scope. It is opened without
// blocking, so a named pipe, a device or a folder is refused at once. Failures throw FileError.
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

// New content for an existing file, gathered in memory and put in place by commit(). Until
// then the file is untouched. commit() needs what an open of the file for writing needs (a
// read-only file is refused with FileError) and keeps the file what it was: its links, owner,
// group, permission bits and extended attributes (ACLs among them).
//
// The new content goes to a temporary file beside the original, renamed over it and flushed
// with its folder, so that a failed write leaves the old file whole. The file is rewritten in
// place instead, with only its own write permission, where that cannot keep it what it was:
// when it has more than one hard link, when the folder takes no new file, or when the
// temporary file cannot be given the original's owner, group or extended attributes.
class FileReplacement {
 public:
  explicit FileReplacement(const std::filesystem::path& path);
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement() = default;

  void write(std::string_view bytes);
  // Copies the bytes [from, to) of source; throws when the source ends before `to`.
  void copy(InputFile& source, std::uint64_t from, std::uint64_t to);
  // Copies from `from` to the end of source.
  void copy_rest(InputFile& source, std::uint64_t from);
  // Puts the content in place, with these permission bits (the file's own, as read).
  void commit(unsigned permissions);

 private:
  void copy_until(InputFile& source, std::uint64_t from, std::uint64_t to, bool to_end);

  std::filesystem::path target_;
  std::string content_;
};

}  // namespace jpegmeta
