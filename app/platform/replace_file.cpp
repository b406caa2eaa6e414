#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/failure.h"

namespace vexilo::platform {
namespace {

[[noreturn]] void io_error(int error, const std::string& path) {
  throw Failure("IOError", std::string(std::strerror(error)) + ": '" + path + "'");
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Read, not set and restored, so that no other thread ever creates a file under a zero umask.
mode_t process_umask() {
  Fd status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  std::string text(4096, '\0');
  const ssize_t n = status.get() < 0 ? -1 : ::read(status.get(), text.data(), text.size());
  text.resize(n > 0 ? std::size_t(n) : 0);
  const std::size_t at = text.find("\nUmask:");
  if (at == std::string::npos) return 022;
  return mode_t(std::strtoul(text.c_str() + at + 7, nullptr, 8));
}

}  // namespace

void replace_file(std::string path, std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    if (ec) throw Failure("IOError", ec.message() + ": '" + path + "'");  // the name as given, not the empty result
    path = resolved.string();
  }
  struct stat st {};
  mode_t mode;
  if (::stat(path.c_str(), &st) == 0)
    mode = st.st_mode & 07777;
  else if (errno == ENOENT)
    mode = 0666 & ~process_umask();
  else
    io_error(errno, path);

  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  // A short name, so that a file whose own name takes all 255 bytes can still be replaced.
  std::string temporary = (folder / ".vx-XXXXXX").string();
  Fd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) io_error(errno, path);
  try {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) io_error(errno, path);
      done += std::size_t(n);
    }
    if (::fchmod(fd.get(), mode) != 0) io_error(errno, path);
    if (::close(fd.release()) != 0) io_error(errno, path);
    if (::rename(temporary.c_str(), path.c_str()) != 0) io_error(errno, path);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
}

}  // namespace vexilo::platform
