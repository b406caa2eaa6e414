/*
 * Opens files for reading or rewriting with close-on-exec and no blocking, and refuses anything
 * but a regular file. On each failure it closes the descriptor first, then throws Failure IOError
 * with the system's message and the path.
 */
#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"

namespace vexilo::platform {
namespace {

[[noreturn]] void io_error(int error, const std::string& path) {
  throw Failure("IOError", std::string(std::strerror(error)) + ": '" + path + "'");
}

}  // namespace

int open_regular_for_reading(const std::string& path, std::uint64_t* size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) io_error(errno, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    io_error(error, path);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // A folder gets the system's own EISDIR text; other kinds of file get a message of their own.
    if (S_ISDIR(st.st_mode)) io_error(EISDIR, path);
    throw Failure("IOError", "Not a regular file: '" + path + "'");
  }
  if (size) *size = std::uint64_t(st.st_size);
  return fd;
}

void write_file_from_empty(const std::string& path, std::span<const std::uint8_t> bytes) {
  // Without blocking too: a named pipe with no reader fails at once instead of waiting for one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) io_error(errno, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Failure("IOError", "Not a regular file: '" + path + "'");
  }
  std::size_t done = 0;
  // Loops because write may take fewer bytes than asked; EINTR retries the same write.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      io_error(error, path);
    }
    done += std::size_t(n);
  }
  // Close can report a delayed write error, so its failure counts.
  if (::close(fd) != 0) io_error(errno, path);
}

}  // namespace vexilo::platform
