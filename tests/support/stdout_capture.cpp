/*
 * Redirects file descriptor 1 to an unlinked temporary file for the object's lifetime. text()
 * re-reads that file from the start, so output so far can be read at any time. The destructor
 * restores the real standard output and copies the captured text onto it.
 */
#include "support/stdout_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace vexilo::test {

StdoutCapture::StdoutCapture() {
  // stdio's buffer is flushed first, so earlier output goes to the real standard output rather
  // than the capture.
  std::fflush(stdout);
  char name[] = "/tmp/vexilo-stdout-XXXXXX";
  file_ = mkstemp(name);
  if (file_ < 0) throw std::runtime_error("cannot make a file for standard output");
  // Unlinking leaves the file reachable only through its descriptors, and it disappears once they
  // close.
  unlink(name);
  saved_ = dup(STDOUT_FILENO);
  dup2(file_, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
  // The text is read before fd 1 is restored, while stdout still points at the file.
  std::string caught = text();
  dup2(saved_, STDOUT_FILENO);
  close(saved_);
  close(file_);
  // Passed on, so that nothing printed meanwhile (a test's failure report included) is lost.
  std::fwrite(caught.data(), 1, caught.size(), stdout);
  std::fflush(stdout);
}

std::string StdoutCapture::text() const {
  // The flush moves stdio-buffered text into the file. pread does not move the shared file offset,
  // so later writes keep appending.
  std::fflush(stdout);
  std::string all;
  char buffer[65536];
  for (off_t at = 0;;) {
    ssize_t n = pread(file_, buffer, sizeof buffer, at);
    if (n <= 0) break;
    all.append(buffer, std::size_t(n));
    at += n;
  }
  return all;
}

std::vector<std::string> StdoutCapture::lines() const {
  std::vector<std::string> result;
  std::istringstream in(text());
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

bool StdoutCapture::has_line(const std::string& line) const {
  auto all = lines();
  return std::find(all.begin(), all.end(), line) != all.end();
}

}  // namespace vexilo::test
