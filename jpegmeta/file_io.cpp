#include "jpegmeta/file_io.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jpegmeta {
namespace {

[[noreturn]] void throw_errno(const std::filesystem::path& path) {
  throw FileError(std::error_code(errno, std::generic_category()), path);
}

constexpr std::uint64_t max_offset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
constexpr std::size_t chunk = 64 * 1024;

}  // namespace

InputFile::InputFile(const std::filesystem::path& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw_errno(path);
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(other.fd_), position_(other.position_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    position_ = other.position_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

InputFile::~InputFile() { close(); }

void InputFile::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Bytes InputFile::read(std::size_t n) {
  Bytes out(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd_, out.data() + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw_errno(path_);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  out.resize(got);
  position_ += got;
  return out;
}

void InputFile::seek(std::uint64_t offset) {
  if (offset > max_offset) throw FileError(std::make_error_code(std::errc::value_too_large), path_);
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) throw_errno(path_);
  position_ = offset;
}

void InputFile::skip(std::uint64_t n) {
  if (n > max_offset - position_) throw FileError(std::make_error_code(std::errc::value_too_large), path_);
  seek(position_ + n);
}

unsigned InputFile::permissions() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw_errno(path_);
  return static_cast<unsigned>(st.st_mode) & 07777u;
}

FileReplacement::FileReplacement(const std::filesystem::path& path) : target_(path) {
  // Replace what a link points to, not the link itself.
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    target_ = std::filesystem::canonical(path, ec);
    if (ec) throw FileError(ec, path);
  }
  std::filesystem::path folder = target_.parent_path();
  std::string pattern =
      (folder.empty() ? std::filesystem::path(".") : folder) / ("." + target_.filename().string() + ".XXXXXX");
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) throw_errno(target_);
  temporary_ = name.data();
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void FileReplacement::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t w = ::write(fd_, bytes.data(), bytes.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      throw_errno(target_);
    }
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
}

void FileReplacement::copy(InputFile& source, std::uint64_t from, std::uint64_t to) {
  copy_until(source, from, to, false);
}

void FileReplacement::copy_rest(InputFile& source, std::uint64_t from) {
  copy_until(source, from, std::numeric_limits<std::uint64_t>::max(), true);
}

void FileReplacement::copy_until(InputFile& source, std::uint64_t from, std::uint64_t to, bool to_end) {
  source.seek(from);
  std::uint64_t left = to >= from ? to - from : 0;
  while (left > 0) {
    Bytes part = source.read(static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk)));
    if (part.empty()) {
      if (to_end) return;
      // The file got shorter since it was walked: never write a file with a hole in it.
      throw FileError(std::make_error_code(std::errc::io_error), source.path());
    }
    write(part);
    left -= part.size();
  }
}

void FileReplacement::commit(unsigned permissions) {
  if (::fchmod(fd_, static_cast<mode_t>(permissions)) != 0) throw_errno(target_);
  if (::fsync(fd_) != 0) throw_errno(target_);
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw_errno(target_);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw_errno(target_);
  temporary_.clear();
}

}  // namespace jpegmeta
