// Opening files the way every reader and writer of the program does: close-on-exec, so that no
// program we start inherits them, and, for reading, only regular files, refused at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vexilo::platform {

// Opens path for reading without blocking (a named pipe with no writer would otherwise hold
// the caller for ever) and returns the descriptor, close-on-exec. Anything but a regular file
// (a pipe, a device, a folder) is refused before a byte is read. Failure IOError with the
// system's message otherwise. size, when given, receives the file's size.
int open_regular_for_reading(const std::string& path, std::uint64_t* size = nullptr);

// Empties the file at path (creating it with 0666 less the umask if need be) and writes bytes
// into it. Anything but a regular file is refused. Failure IOError with the system's message.
void write_file_from_empty(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace vexilo::platform
