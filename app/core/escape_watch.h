// The Escape watch: closes the open collage window whenever the Escape key is down, whatever
// window has the keyboard focus.
#pragma once

#include <chrono>
#include <functional>

#include "core/core.h"

namespace vexilo {

class backgroundThread {
 public:
  // The key's state comes from the platform unless a test gives its own.
  explicit backgroundThread(Core& parent);
  backgroundThread(Core& parent, std::function<bool()> escape_down);

  static constexpr std::chrono::milliseconds first_wait{2000};
  static constexpr std::chrono::milliseconds poll_interval{20};

  // The worker's body: the first wait, then a poll every poll_interval; never returns.
  [[noreturn]] void main();
  // One poll, without the wait after it.
  void poll();

 private:
  Core& core_;
  std::function<bool()> escape_down_;
};

}  // namespace vexilo
