// Temporary files beside the files they become. Their names carry a fixed prefix, the writing
// process's id and a fixed suffix that no picture, frame, collage or counter file ever has, so a
// later start can find the ones a killed program left and remove those alone.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace vexilo::platform {

// A new temporary file in the folder of target, open for writing (close-on-exec, mode 0600
// until committed). Destroyed uncommitted, it is removed. Failures are Failure IOError with the
// system's message and target's name, the file the caller means.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string target);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Writes all of bytes; Failure IOError on a failed write.
  void write_all(const void* bytes, std::size_t size);
  // Gives the file mode, closes it and renames it over target: a reader of target finds the
  // old file or the new one, never half of one.
  void commit(mode_t mode);

 private:
  std::string target_;
  std::string path_;
  int fd_ = -1;
};

// The mode a new file gets: 0666 less the process's umask.
mode_t new_file_mode();

// Throws Failure IOError with the system's message for error and the path it concerns.
[[noreturn]] void throw_io_error(int error, const std::string& path);

// Removes from folder every temporary file of ours that no running program is writing: its
// writer has ended, or is this process (which has written none yet when it calls this at
// start). Anything else in the folder, and a folder that cannot be listed, is left alone.
void remove_left_temporaries(const std::string& folder);

}  // namespace vexilo::platform
