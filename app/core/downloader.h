// The download worker: turns the download queue's requests into picture files of the session.
#pragma once

#include <functional>

#include "core/core.h"

namespace vexilo {

class downloaderThread {
 public:
  explicit downloaderThread(Core& parent) : core_(parent) {}
  // The worker's body; never returns.
  [[noreturn]] void main();
  // One pass of the loop, without the closing 0.02 s wait.
  void pass();

  // Where a pass leaves the queue to the other threads between two of its steps.
  enum class Gap { after_length_check, after_choice };
  // Runs in each gap when set, so a test can change the queue exactly there.
  std::function<void(Gap)> in_gap;

 private:
  DownloadRequest choose_request();
  Core& core_;
};

}  // namespace vexilo
