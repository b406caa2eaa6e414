// Replacing a file as a whole, for files that other threads and programs read at any moment.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vexilo::platform {

// Replaces the file at path by bytes through a temporary file beside it, renamed over it: a
// reader finds the old file or the new one, never half of one. A failure (Failure "IOError")
// leaves the old file in place. A path that does not exist yet is created with mode 0666 less
// the umask; an existing file keeps its permission bits, and a symbolic link stays a link to
// the replaced file. No flush to disk: every caller writes files that can be made again, and a
// flush per file would cost more than the encode.
void replace_file(std::string path, std::span<const std::uint8_t> bytes);

}  // namespace vexilo::platform
