#include "jpegmeta/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace jpegmeta {
namespace {

[[noreturn]] void throw_errno(const std::filesystem::path& path) {
  throw FileError(std::error_code(errno, std::generic_category()), path);
}

[[noreturn]] void throw_errno(int error, const std::filesystem::path& path) {
  throw FileError(std::error_code(error, std::generic_category()), path);
}

// The one failure of ours that the system has no number for.
class FileCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "jpegmeta file"; }
  std::string message(int) const override { return "Not a regular file"; }
};

std::error_code not_a_regular_file() {
  static const FileCategory category;
  return std::error_code(1, category);
}

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports whether the close went well.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The names of the extended attributes of an open file; none where the file system keeps none.
std::vector<std::string> attribute_names(int fd, bool& ok) {
  ok = true;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      ok = errno == ENOTSUP;
      return {};
    }
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (got < 0) {
      ok = false;
      return {};
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const std::size_t end = list.find('\0', at);
      names.push_back(list.substr(at, end - at));
      at = end + 1;
    }
    return names;
  }
}

bool attribute_value(int fd, const std::string& name, std::string& value) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return false;
    value.resize(static_cast<std::size_t>(got));
    return true;
  }
}

// Gives `to` the owner, group, permission bits and extended attributes of `from`, and no
// attribute that `from` lacks (a new file may inherit a folder's default ACL). False where
// any of it is refused.
bool take_attributes(int from, const struct stat& original, int to, unsigned permissions) {
  if (::fchown(to, original.st_uid, original.st_gid) != 0) return false;
  // After the change of owner, which clears the set-user and set-group bits.
  if (::fchmod(to, static_cast<mode_t>(permissions)) != 0) return false;
  bool ok = true;
  const std::vector<std::string> wanted = attribute_names(from, ok);
  if (!ok) return false;
  std::string value, present;
  for (const auto& name : wanted) {
    if (!attribute_value(from, name, value)) return false;
    // One the new file has already (a security label) needs no right to set it.
    if (attribute_value(to, name, present) && present == value) continue;
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  for (const auto& name : attribute_names(to, ok)) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && ::fremovexattr(to, name.c_str()) != 0)
      return false;
  }
  return ok;
}

void write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
  std::uint64_t at = 0;
  while (!bytes.empty()) {
    const ssize_t w = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (w < 0) {
      if (errno == EINTR) continue;
      throw_errno(path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(w));
    at += static_cast<std::uint64_t>(w);
  }
}

// The file's own descriptor, open for writing: the content over the old, then cut to its
// length. Room for a longer content is claimed first, so that a full disk or a size limit
// fails the write before any byte has changed.
void rewrite_in_place(Fd& file, const struct stat& original, std::string_view content,
                      const std::filesystem::path& path) {
  const auto old_size = static_cast<std::uint64_t>(original.st_size);
  if (content.size() > old_size && ::fallocate(file.get(), 0, 0, static_cast<off_t>(content.size())) != 0 &&
      errno != EOPNOTSUPP) {
    const int error = errno;
    (void)::ftruncate(file.get(), static_cast<off_t>(old_size));
    throw_errno(error, path);
  }
  write_all(file.get(), content, path);
  if (::ftruncate(file.get(), static_cast<off_t>(content.size())) != 0) throw_errno(path);
  if (::fsync(file.get()) != 0) throw_errno(path);
  if (!file.close()) throw_errno(path);
}

constexpr std::uint64_t max_offset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
constexpr std::size_t chunk = 64 * 1024;

}  // namespace

InputFile::InputFile(const std::filesystem::path& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw_errno(path);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int error = errno;
    close();
    throw_errno(error, path);
  }
  if (!S_ISREG(st.st_mode)) {
    close();
    if (S_ISDIR(st.st_mode)) throw_errno(EISDIR, path);
    throw FileError(not_a_regular_file(), path);
  }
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
  // Rewrite what a link points to, not the link itself.
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    target_ = std::filesystem::canonical(path, ec);
    if (ec) throw FileError(ec, path);
  }
}

void FileReplacement::write(std::string_view bytes) { content_.append(bytes); }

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
  // The open an in-place rewrite needs, also when the file is replaced: what it refuses (a
  // read-only file) is refused either way.
  Fd file(::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) throw_errno(target_);
  struct stat original {};
  if (::fstat(file.get(), &original) != 0) throw_errno(target_);
  if (!S_ISREG(original.st_mode)) throw FileError(not_a_regular_file(), target_);
  if (original.st_nlink > 1) return rewrite_in_place(file, original, content_, target_);

  const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
  // A short name, so that a file whose own name takes all 255 bytes can still be rewritten.
  std::string temporary = (folder / ".jm-XXXXXX").string();
  Fd replacement(::mkostemp(temporary.data(), O_CLOEXEC));
  if (replacement.get() < 0) return rewrite_in_place(file, original, content_, target_);
  bool kept = false;
  try {
    // Written first: a write by anyone but root clears the set-user and set-group bits.
    write_all(replacement.get(), content_, target_);
    kept = take_attributes(file.get(), original, replacement.get(), permissions);
    if (kept) {
      if (::fsync(replacement.get()) != 0) throw_errno(target_);
      if (!replacement.close()) throw_errno(target_);
      if (::rename(temporary.c_str(), target_.c_str()) != 0) throw_errno(target_);
    }
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  if (!kept) {
    ::unlink(temporary.c_str());
    return rewrite_in_place(file, original, content_, target_);
  }
  // The rename is lasting only once the folder is on disk too. The new content is in place
  // whatever this says, so a refusal (a file system that flushes no folders) is not a failure.
  Fd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) (void)::fsync(directory.get());
}

}  // namespace jpegmeta
