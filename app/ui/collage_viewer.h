// The collage window: a plain frame whose contents, one picture mainImage among them, come from
// the description "collage.xrc", read from the working folder at every opening.
#pragma once

#include <wx/frame.h>
#include <wx/weakref.h>

#include <memory>
#include <optional>

namespace vexilo::ui {

class Minimal : public wxFrame {};

// A new collage window, child of parent, built from collage.xrc and not yet shown. Throws a
// Failure when the description cannot be read or holds no frame named Minimal.
Minimal* make_collage_window(wxWindow* parent);

// Where a new top-level window goes, asked of the window manager once it has mapped the window.
// Measured under openbox: a window wider than a display, opened from a menu, is placed by the
// manager itself after the map, over any position asked for before; so the position is asked
// for again at the map and, a few times at most, whenever the manager has put it elsewhere.
// Full screen is asked for at the map, after the move, so it covers the display asked for.
class WindowPlacement {
 public:
  // Lives as long as the window's event handlers; call before the window is shown.
  static std::weak_ptr<WindowPlacement> attach(wxFrame& window);

  void move(int x, int y);
  void set_geometry(int x, int y, int width, int height);
  void full_screen();

 private:
  explicit WindowPlacement(wxFrame& window) : window_(&window) {}
  void on_mapped();
  void on_moved(wxPoint now);
  void request_position();

  wxWeakRef<wxFrame> window_;
  bool mapped_ = false;
  bool full_screen_ = false;
  std::optional<wxPoint> position_;
  int position_requests_left_ = 0;
};

}  // namespace vexilo::ui
