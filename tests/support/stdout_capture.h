// Catches what the program prints on standard output, from any thread, while it lives. The
// text so far can be read at any time, so a test can wait for a line a worker prints. At the
// end it is passed on to the real standard output.
#pragma once

#include <string>
#include <vector>

namespace vexilo::test {

class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  std::string text() const;
  std::vector<std::string> lines() const;
  bool has_line(const std::string& line) const;

 private:
  int saved_ = -1;
  int file_ = -1;
};

}  // namespace vexilo::test
