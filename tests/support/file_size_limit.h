// Writes cut short part way, as a full disk or a quota would cut them.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>

namespace vexilo::test {

// Runs call with the process's file-size limit at `bytes`, SIGXFSZ ignored, so that a write
// past the limit fails with EFBIG; the limit and the signal are as before afterwards.
// Wrap in ASSERT_NO_FATAL_FAILURE: the limit is set with assertions.
inline void with_file_size_limit(rlim_t bytes, const std::function<void()>& call) {
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  small.rlim_cur = bytes;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  call();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
}

}  // namespace vexilo::test
