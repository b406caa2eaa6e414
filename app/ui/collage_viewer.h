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

// Where a new top-level window goes, carried out once the window manager has mapped it.
// Measured under openbox: a position asked for before the map is ignored; a window wider than
// a display is placed by the manager itself after the map, so its position is asked for again
// then; and full screen covers the display the window lay on when it was asked for.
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
