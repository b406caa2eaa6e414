// The peak memory of one step, measured in a fresh process of the bench itself, whose heap holds
// nothing yet that the step could reuse: the parent starts /proc/self/exe with arguments that
// make it run the step alone and write the kilobytes it added into a report file.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vexilo::bench {

inline long status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return -1;
}

// In the child: the kilobytes step adds to what this process has in use at its peak; -1 where
// that cannot be measured.
template <typename F>
long added_peak_kb(F&& step) {
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from what is in use
  const long before = status_kb("VmRSS:");
  step();
  const long peak = status_kb("VmHWM:");
  return before < 0 || peak < before ? -1 : peak - before;
}

// In the parent: runs this program with args (the first its name) and reads the number the child
// wrote into report; -1 when the child failed or wrote none.
inline long kb_reported_by_child(const std::vector<std::string>& args, const std::string& report) {
  std::error_code ignored;
  std::filesystem::remove(report, ignored);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  int status = 0;
  long kb = -1;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    std::ifstream(report) >> kb;
  return kb;
}

}  // namespace vexilo::bench
