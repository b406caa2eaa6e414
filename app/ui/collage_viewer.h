// The collage window: a plain frame whose contents, one picture mainImage among them, come from
// the description "collage.xrc", read from the working folder at every opening.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <memory>
#include <optional>

namespace vexilo::ui {

class Minimal : public wxFrame {};

// A new collage window, child of parent, built from collage.xrc and not yet shown. Throws a
// Failure when the description cannot be read or holds no frame named Minimal.
Minimal* make_collage_window(wxWindow* parent);

// Where a new top-level window goes, and how large it is, asked of the window manager until the
// window is there. Measured under openbox: a position asked for before the map at 0,0 is
// ignored and the manager places the window itself, on the primary display; a window wider than
// a display, opened from a menu, is placed by the manager after the map, over any position asked
// for before; wx asks nothing for a move to where it believes the window is; and a new window's
// size can be taken for its client area while the manager's decorations are not known yet. So
// after the map the window is watched for a while and asked again whenever it stands or measures
// otherwise, and full screen, which covers the display that the window lies on, is asked for
// only once the window lies on the display asked for.
class WindowPlacement {
 public:
  // Lives as long as the window's event handlers; call before the window is shown. Until told
  // otherwise the window goes where it stands now, as its description put it.
  static std::weak_ptr<WindowPlacement> attach(wxFrame& window);

  void move(int x, int y);
  void set_geometry(int x, int y, int width, int height);
  void full_screen();

 private:
  explicit WindowPlacement(wxFrame& window);
  void on_mapped();
  // One look at the window after the map; false once there is nothing more to do.
  bool settle();
  bool on_asked_display() const;
  void request_position();

  wxWeakRef<wxFrame> window_;
  wxTimer timer_;
  bool mapped_ = false;
  bool full_screen_ = false;
  bool full_screen_shown_ = false;
  std::optional<wxPoint> position_;
  std::optional<wxSize> size_;
  int looks_ = 0;
};

}  // namespace vexilo::ui
