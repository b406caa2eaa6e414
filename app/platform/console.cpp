/*
 * Writes a line and its newline under one static mutex and flushes, so threads never interleave
 * lines.
 */
#include "platform/console.h"

#include <cstdio>
#include <mutex>

namespace vexilo {

void print_line(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace vexilo
