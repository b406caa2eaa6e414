// The collage engine: pastes the collage queue's pictures onto one growing canvas.
#pragma once

#include <functional>
#include <string>

#include "core/core.h"
#include "imaging/image.h"

namespace vexilo {

class collagerThread {
 public:
  explicit collagerThread(Core& parent) : core_(parent) {}
  // The worker's body; never returns.
  [[noreturn]] void main();
  // One pass of the loop, without the closing 0.3 s sleep: when the queue holds a path, waits
  // 0.1 s, takes the first entry (or a random one), pastes it and, while the delete option is
  // on, takes it out of the queue. A failure there prints "collaging error".
  void pass();

  // Where a pass leaves the queue to the other threads: the 0.1 s wait between the length
  // check and the choice.
  enum class Gap { during_wait };
  // Runs in each gap when set, so a test can change the queue exactly there.
  std::function<void(Gap)> in_gap;

 private:
  Core& core_;
};

// One paste of the picture at path: makes the canvas when there is none, grows it to the width
// setting, turns, scales and places the picture at random, pastes it, saves the collage file
// and its copies, and reports. It deals with its own failures, except those of making a new
// canvas and emptying the frame folder, which reach the caller.
void collage_pic(Core& core, const std::string& path);

// The size a width x height picture is scaled to before it is pasted: first the width limit
// (wider than median: both edges times median / width, truncated), then both edges times k/10,
// rounded down. An edge may come out 0; resizing to it then fails.
imaging::Size collage_scaled_size(int width, int height, int median, int k);

}  // namespace vexilo
