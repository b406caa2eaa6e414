// A View that shows nothing, for benchmarks that drive the core without windows.
#pragma once

#include <string>
#include <vector>

#include "core/view.h"

namespace vexilo::bench {

// Every member does nothing; only the two queries return anything: a fixed slider value and an
// empty list of displays.
class NullView : public View {
 public:
  void show_messages(const MessageLog&) override {}
  void set_status_text(const std::string&) override {}
  void set_shown(const std::vector<std::string>&, bool) override {}
  // Always 6, whatever set_slider_value was given, since that setter keeps nothing.
  int slider_value() const override { return 6; }
  void set_slider_value(int) override {}
  void set_picture_file(const std::string&, const std::string&) override {}
  void load_picture_file(const std::string&, const std::string&) override {}
  void set_component_size(const std::string&, int, int) override {}
  void move_component(const std::string&, int, int) override {}
  void set_button_label(const std::string&, const std::string&) override {}
  void collage_window_set_picture(const std::string&) override {}
  void collage_window_move_picture(int, int) override {}
  void close_collage_window() override {}
  // No displays at all, so callers that place or size the collage window by a display find none to
  // use.
  std::vector<DisplayGeometry> displays() const override { return {}; }
  void open_collage_window() override {}
  void collage_window_move(int, int) override {}
  void collage_window_full_screen() override {}
  void collage_window_set_geometry(int, int, int, int) override {}
  // Dropped at once; no box is shown and the call returns straight away.
  void message_box(const std::string&, const std::string&) override {}
};

}  // namespace vexilo::bench
