#include "platform/temporary_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/failure.h"

namespace vexilo::platform {
namespace {

constexpr std::string_view prefix = ".vexilo-", suffix = ".part";
constexpr std::size_t random_letters = 6;  // what mkostemps puts in place of XXXXXX

// Read, not set and restored, so that no other thread ever creates a file under a zero umask.
mode_t process_umask() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  std::string text(4096, '\0');
  const ssize_t n = fd < 0 ? -1 : ::read(fd, text.data(), text.size());
  if (fd >= 0) ::close(fd);
  text.resize(n > 0 ? std::size_t(n) : 0);
  const std::size_t at = text.find("\nUmask:");
  if (at == std::string::npos) return 022;
  return mode_t(std::strtoul(text.c_str() + at + 7, nullptr, 8));
}

// The writer's process id when name is one of our temporary files' names.
std::optional<pid_t> writer_of(std::string_view name) {
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  name.remove_suffix(suffix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 10 || name.size() - dash - 1 != random_letters)
    return std::nullopt;
  long long pid = 0;
  for (char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  for (char c : name.substr(dash + 1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
  if (pid <= 0 || pid > 0x7fffffff) return std::nullopt;
  return pid_t(pid);
}

bool still_writing(pid_t pid) {
  if (pid == ::getpid()) return false;
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace

void throw_io_error(int error, const std::string& path) {
  throw Failure("IOError", std::string(std::strerror(error)) + ": '" + path + "'");
}

mode_t new_file_mode() { return 0666 & ~process_umask(); }

TemporaryFile::TemporaryFile(std::string target) : target_(std::move(target)) {
  const std::filesystem::path at(target_);
  const std::filesystem::path folder = at.has_parent_path() ? at.parent_path() : ".";
  // A short name whatever the target's, so that a file whose own name takes all 255 bytes can
  // still be written through one.
  path_ = (folder / (std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX" + std::string(suffix))).string();
  fd_ = ::mkostemps(path_.data(), int(suffix.size()), O_CLOEXEC);
  if (fd_ < 0) throw_io_error(errno, target_);
}

TemporaryFile::~TemporaryFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

void TemporaryFile::write_all(const void* bytes, std::size_t size) {
  const auto* at = static_cast<const char*>(bytes);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, at + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_io_error(errno, target_);
    done += std::size_t(n);
  }
}

void TemporaryFile::commit(mode_t mode) {
  if (::fchmod(fd_, mode) != 0) throw_io_error(errno, target_);
  const int fd = fd_;
  fd_ = -1;
  // A delayed write error (a full disk under some file systems) shows at the close.
  if (::close(fd) != 0) throw_io_error(errno, target_);
  if (::rename(path_.c_str(), target_.c_str()) != 0) throw_io_error(errno, target_);
  path_.clear();
}

void remove_left_temporaries(const std::string& folder) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const std::optional<pid_t> writer = writer_of(name);
    if (!writer || still_writing(*writer)) continue;
    std::error_code ignored;
    // Only a file we could have made: never a folder or a link that happens to bear the name.
    if (it->symlink_status(ignored).type() != std::filesystem::file_type::regular) continue;
    ::unlink(it->path().c_str());
  }
}

}  // namespace vexilo::platform
