// The collage window and the displays: the spanned dimensions of all displays, and opening the
// collage window full screen on one display or spanned over all of them.
#pragma once

#include <string>

#include "core/core.h"
#include "core/maker_contact.h"

namespace vexilo {

struct SpannedDimensions {
  int total_width;     // the widths of all displays added up
  int tallest_height;  // never below 0
  int leftmost_x;      // never above 0
  bool operator==(const SpannedDimensions&) const = default;
};

// Over the view's list of displays, read anew at every call.
SpannedDimensions calculate_spanned_screen_dimensions(Core& core);

// Where mainImage goes on a full-screen display: the configured collage size centred, each half
// rounded towards minus infinity.
struct PicturePosition {
  int x, y;
  bool operator==(const PicturePosition&) const = default;
};
PicturePosition centred_picture_position(const DisplayGeometry& display, CollageSize collage);

// Opens a new collage window on display monitor (counted from 0): full screen there when
// fullscreen is "yes", otherwise spanning all displays. Every failure is printed and shown in a
// message box, and goes no further. GUI thread.
void launch_collage_viewer(Core& core, int monitor, const std::string& fullscreen);

}  // namespace vexilo
