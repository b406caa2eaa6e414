/*
 * Places the collage window: it sums the displays into one spanned rectangle, centres the
 * configured collage on a chosen display for full screen, and otherwise stretches the window over
 * all displays. Either way, the latest saved collage is shown when its file exists, and every
 * failure ends in printed lines and a message box.
 */
#include "core/collage_window.h"

#include <algorithm>
#include <filesystem>

#include "platform/console.h"
#include "platform/failure.h"

namespace vexilo {
namespace {

constexpr char collage_file[] = "collage.jpg";

// Rounds towards minus infinity, unlike plain division: 5 gives 2, -5 gives -3 and -81 gives -41.
int half_rounded_down(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

// The engine's latest collage, when there is one; a failure leaves the window without it.
void show_latest_collage(Core& core) {
  std::error_code ignored;
  if (!std::filesystem::exists(collage_file, ignored)) return;
  try {
    core.view.collage_window_set_picture(collage_file);
  } catch (...) {}
}

std::string failure_message(int monitor_number) {
  // monitor_number is one-based, so this message is used for any display after the first; the
  // first display gets the general one.
  if (monitor_number > 1) return "I don't think you have a monitor " + std::to_string(monitor_number) + ", bozac";
  return std::string("Whoops! Something went wrong launching the collage viewer. Please email ") + maker_email + ".";
}

}  // namespace

SpannedDimensions calculate_spanned_screen_dimensions(Core& core) {
  // Starting from zeros keeps leftmost_x at most 0 and tallest_height at least 0. Displays at x
  // -1280 (1280 wide) and 0 (1920 wide, 1080 tall) give 3200, 1080 and -1280.
  SpannedDimensions span{0, 0, 0};
  for (const DisplayGeometry& d : core.view.displays()) {
    span.total_width += d.width;
    span.leftmost_x = std::min(span.leftmost_x, d.x);
    span.tallest_height = std::max(span.tallest_height, d.height);
  }
  return span;
}

PicturePosition centred_picture_position(const DisplayGeometry& display, CollageSize collage) {
  // A 1920x1080 display with a 2000x1000 collage gives (-40, 40), so the wider collage overhangs
  // both sides.
  return {half_rounded_down(display.width - collage.width), half_rounded_down(display.height - collage.height)};
}

void launch_collage_viewer(Core& core, int monitor, const std::string& fullscreen) {
  View& view = core.view;
  try {
    view.open_collage_window();
    const std::vector<DisplayGeometry> displays = view.displays();
    // An index outside the list throws here, so it takes the same printed and boxed failure path
    // as every other error.
    if (monitor < 0 || std::size_t(monitor) >= displays.size())
      throw Failure("IndexError",
                    "there is no display " + std::to_string(monitor) + " among " + std::to_string(displays.size()));
    const DisplayGeometry display = displays[std::size_t(monitor)];
    const SpannedDimensions span = calculate_spanned_screen_dimensions(core);
    print_line("(" + std::to_string(span.total_width) + ", " + std::to_string(span.tallest_height) + ", " +
               std::to_string(span.leftmost_x) + ")");
    view.collage_window_move(display.x, display.y);
    if (fullscreen == "yes") {
      view.collage_window_full_screen();
      const PicturePosition at = centred_picture_position(display, core.settings.collage_size());
      view.collage_window_move_picture(at.x, at.y);
    } else {
      // The title bar and the left border lie off the screen; the client area spans the displays.
      view.collage_window_set_geometry(span.leftmost_x - 10, -25, span.total_width + 25, span.tallest_height + 25);
      view.collage_window_move_picture(0, 0);
    }
  } catch (...) {
    const std::string detail = current_failure_detail();
    const int monitor_number = monitor + 1;
    // The collage is shown even after a failure, before the message box.
    show_latest_collage(core);
    if (monitor_number > 1) print_line("Whoopsie8: " + detail + " Continuing...\n");
    view.message_box("Whoops!", failure_message(monitor_number));
    print_line("Whoopsie6: " + detail + " Continuing...\n");
    return;
  }
  show_latest_collage(core);
}

}  // namespace vexilo
