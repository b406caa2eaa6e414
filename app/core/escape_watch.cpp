/*
 * Closes the collage window while Escape is down: after first_wait, polls the key every
 * poll_interval.
 */
#include "core/escape_watch.h"

#include <thread>

#include "platform/platform.h"

namespace vexilo {

backgroundThread::backgroundThread(Core& parent) : backgroundThread(parent, platform::escape_key_down) {}

backgroundThread::backgroundThread(Core& parent, std::function<bool()> escape_down)
    : core_(parent), escape_down_(std::move(escape_down)) {}

void backgroundThread::main() {
  std::this_thread::sleep_for(first_wait);
  for (;;) {
    poll();
    std::this_thread::sleep_for(poll_interval);
  }
}

void backgroundThread::poll() {
  // Any failure of the key read or the close is dropped, so polling continues.
  try {
    if (escape_down_()) core_.view.close_collage_window();
  } catch (...) {}
}

}  // namespace vexilo
