// The slideshow: the pictures of the viewer list shown one at a time in mainImage, stepped in
// the direction and at the speed the slider inputDelay2 chooses.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "core/core.h"

namespace vexilo {

// What one slider value means: +1 forwards, -1 backwards, 0 paused, and the wait between two
// passes of the slideshow loop.
struct SlideshowSpeed {
  int direction;
  std::chrono::milliseconds delay;
  bool operator==(const SlideshowSpeed&) const = default;
};

// The scaled copy of the picture on show, relative to the program folder.
inline const std::string scratch_picture = "assets/temp.jpg";

// For slider values 0 to 10; values beyond are taken as the nearest end.
SlideshowSpeed slideshow_speed(int slider_value);
// "assets/arrow-5.jpg" for 0 up to "assets/arrow+5.jpg" for 10, "assets/arrow-0.jpg" for 5.
std::string indicator_picture(int slider_value);

class pictureViewer {
 public:
  explicit pictureViewer(Core& parent) : core_(parent) {}
  // The thread's body; never returns.
  [[noreturn]] void main();
  // One turn of the loop: while stop_viewer_thread is "no", a pass and its delay; while it is
  // "yes", only the 0.02 s idle.
  void turn();

  // Where a pass leaves the viewer list to the other threads between two of its steps.
  enum class Gap { after_length_check };
  // Runs in each gap when set, so a test can change the list exactly there.
  std::function<void(Gap)> in_gap;
  // Replaces the waits when set, so a test sees them instead of waiting.
  std::function<void(std::chrono::milliseconds)> sleep;

  int current_position() const { return current_position_; }

 private:
  void show_next(int direction);
  void wait(std::chrono::milliseconds delay);

  Core& core_;
  int current_position_ = 0;  // only this thread touches it
};

// Shows the picture at path pic, its referrer url, labelled with its position and the list's
// last index. Called only by the slideshow thread; returns once the picture is loaded into
// mainImage, so the next call may rewrite the scratch picture.
void display_pic(Core& core, const std::string& pic, const std::string& url, long long current_position,
                 long long total_images);

// Shows the indicator picture for the slider's present value.
void set_slider_speed(Core& core);

// The slider to 5 (paused) and its indicator.
void pause_slideshow(Core& core);

// Opens the referrer of the picture on show in the web browser, then pauses. Does nothing
// before the first picture; a browser that cannot be started ends it quietly.
void open_picture_referrer(Core& core);

}  // namespace vexilo
