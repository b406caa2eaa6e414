/*
 * Keeps the descriptor and size that open_regular_for_reading gives at construction, reads up to
 * that size into a byte vector, and closes the descriptor on destruction.
 */
#include "imaging/whole_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"
#include "platform/file_access.h"

namespace vexilo::imaging {
namespace {

[[noreturn]] void io_error(int error, const std::string& path) {
  throw Failure("IOError", std::string(std::strerror(error)) + ": '" + path + "'");
}

}  // namespace

WholeFile::WholeFile(const std::string& path) : path_(path), fd_(platform::open_regular_for_reading(path, &size_)) {}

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
    // End of file came early because the file shrank, so the vector is cut to the bytes that came;
    // anything the file grew by after opening is never read.
    if (n == 0) break;
    got += std::size_t(n);
  }
  bytes.resize(got);
}

}  // namespace vexilo::imaging
