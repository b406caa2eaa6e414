// The collage engine: pastes the collage queue's pictures onto one growing canvas.
#pragma once

#include <string>

#include "core/core.h"

namespace vexilo {

class collagerThread {
 public:
  explicit collagerThread(Core& parent) : core_(parent) {}
  // The worker's body; never returns.
  [[noreturn]] void main();
  // One pass of the loop, without the closing 0.3 s sleep.
  void pass();

 private:
  Core& core_;
};

}  // namespace vexilo
