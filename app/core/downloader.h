// The download worker: turns the download queue's requests into picture files of the session.
#pragma once

#include "core/core.h"

namespace vexilo {

class downloaderThread {
 public:
  explicit downloaderThread(Core& parent) : core_(parent) {}
  // The worker's body; never returns.
  [[noreturn]] void main();
  // One pass of the loop, without the closing 0.02 s wait.
  void pass();

 private:
  Core& core_;
};

}  // namespace vexilo
