// Figures of this process that the soak and flood runs print, and a desktop that opens nothing.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "platform/desktop.h"

namespace vexilo::bench {

// VmHWM (the peak) and VmRSS of this process in KiB.
inline std::pair<long, long> memory_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  long hwm = -1, rss = -1;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) hwm = std::strtol(line.c_str() + 6, nullptr, 10);
    if (line.starts_with("VmRSS:")) rss = std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return {hwm, rss};
}

class NoDesktop : public platform::Desktop {
 public:
  void open(const std::string&) override {}
  void show_folder(const std::string&) override {}
};

}  // namespace vexilo::bench
