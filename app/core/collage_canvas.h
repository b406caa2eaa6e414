// The collage canvas `collage` and the name of its file `start_time`, held where both the
// collager and newSession reach them. Only the collager makes, changes and saves a canvas;
// newSession only drops it. A paste under way keeps its own reference, so a drop in the middle
// lets that paste finish on the old canvas under the old name, and the next paste starts anew.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "imaging/rgba_canvas.h"

namespace vexilo {

struct Collage {
  Collage(int width, int height, std::string name) : collage(width, height), start_time(std::move(name)) {}
  imaging::RgbaCanvas collage;
  std::string start_time;
};

class CollageSlot {
 public:
  // The canvas, or none.
  std::shared_ptr<Collage> get() const {
    std::lock_guard lock(mutex_);
    return collage_;
  }
  void set(std::shared_ptr<Collage> collage) {
    std::lock_guard lock(mutex_);
    collage_ = std::move(collage);
  }
  // Makes the canvas absent, in one step; the next paste starts a new one.
  void drop() {
    std::shared_ptr<Collage> old;
    std::lock_guard lock(mutex_);
    old.swap(collage_);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<Collage> collage_;
};

}  // namespace vexilo
