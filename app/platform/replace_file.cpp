/*
 * Writes bytes through a TemporaryFile renamed over the target, keeping an existing file's
 * permission bits.
 */
#include "platform/replace_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/failure.h"
#include "platform/temporary_file.h"

namespace vexilo::platform {

void replace_file(std::string path, std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  // Resolved first so the rename replaces the link's target and the link survives.
  if (std::filesystem::is_symlink(path, ec)) {
    std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    if (ec) throw Failure("IOError", ec.message() + ": '" + path + "'");  // the name as given, not the empty result
    path = resolved.string();
  }
  struct stat st {};
  mode_t mode;
  // A missing file takes the default mode; any other stat error throws.
  if (::stat(path.c_str(), &st) == 0)
    mode = st.st_mode & 07777;
  else if (errno == ENOENT)
    mode = new_file_mode();
  else
    throw_io_error(errno, path);

  TemporaryFile temporary(path);
  temporary.write_all(bytes.data(), bytes.size());
  temporary.commit(mode);
}

}  // namespace vexilo::platform
