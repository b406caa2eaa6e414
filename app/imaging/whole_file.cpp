#include "imaging/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"

namespace vexilo::imaging {
namespace {

[[noreturn]] void io_error(int error, const std::string& path) {
  throw Failure("IOError", std::string(std::strerror(error)) + ": '" + path + "'");
}

}  // namespace

WholeFile::WholeFile(const std::string& path) : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) io_error(errno, path_);
  struct stat st {};
  int error = ::fstat(fd_, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : 0;
  if (error) {
    ::close(fd_);
    io_error(error, path_);
  }
  size_ = std::uint64_t(st.st_size);
}

WholeFile::~WholeFile() { ::close(fd_); }

std::vector<std::uint8_t> WholeFile::read() const {
  std::vector<std::uint8_t> bytes;
  read(bytes);
  return bytes;
}

void WholeFile::read(std::vector<std::uint8_t>& bytes) const {
  bytes.resize(static_cast<std::size_t>(size_));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd_, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) io_error(errno, path_);
    if (n == 0) break;
    got += std::size_t(n);
  }
  bytes.resize(got);
}

}  // namespace vexilo::imaging
