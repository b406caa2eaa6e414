#include "ui/collage_viewer.h"

#include <wx/display.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

#include "platform/failure.h"

namespace vexilo::ui {

namespace {
constexpr char description[] = "collage.xrc";
// After the map the window is looked at this often, and for this many looks at most.
constexpr int look_interval_ms = 20;
constexpr int looks_after_map = 100;
// A position still not taken is asked for again every this many looks.
constexpr int looks_per_position_request = 5;
// Negative positions are real positions here, -1 included.
constexpr int exact = wxSIZE_ALLOW_MINUS_ONE | wxSIZE_FORCE;
}  // namespace

Minimal* make_collage_window(wxWindow* parent) {
  wxLogNull quiet;  // the caller reports the failure
  if (!wxFileName::FileExists(description))
    throw Failure("IOError", std::string("No such file or directory: '") + description + "'");
  // A resource object of its own, so the file is read anew each time.
  wxXmlResource resource;
  resource.InitAllHandlers();
  if (!resource.Load(description))
    throw Failure("ResourceError", std::string("cannot read the window description '") + description + "'");
  auto* window = new Minimal;
  if (!resource.LoadFrame(window, parent, "Minimal")) {
    delete window;
    throw Failure("ResourceError", std::string(description) + " holds no frame named Minimal");
  }
  return window;
}

WindowPlacement::WindowPlacement(wxFrame& window) : window_(&window) {
  if (window.GetPosition() != wxDefaultPosition) position_ = window.GetPosition();
}

std::weak_ptr<WindowPlacement> WindowPlacement::attach(wxFrame& window) {
  std::shared_ptr<WindowPlacement> placement(new WindowPlacement(window));
  window.Bind(wxEVT_SHOW, [placement](wxShowEvent& event) {
    if (event.IsShown()) placement->on_mapped();
    event.Skip();
  });
  placement->timer_.Bind(wxEVT_TIMER, [p = placement.get()](wxTimerEvent&) {
    if (!p->settle()) p->timer_.Stop();
  });
  return placement;
}

void WindowPlacement::move(int x, int y) {
  position_ = wxPoint(x, y);
  if (mapped_) request_position();
}

void WindowPlacement::set_geometry(int x, int y, int width, int height) {
  size_ = wxSize(width, height);
  if (window_) window_->SetSize(width, height);
  move(x, y);
}

void WindowPlacement::full_screen() {
  full_screen_ = true;
  if (mapped_ && settle()) timer_.Start(look_interval_ms);
}

void WindowPlacement::on_mapped() {
  if (mapped_) return;
  mapped_ = true;
  looks_ = 0;
  request_position();
  if (settle()) timer_.Start(look_interval_ms);
}

bool WindowPlacement::settle() {
  if (!window_ || full_screen_shown_) return false;
  const bool last_look = ++looks_ >= looks_after_map;
  if (full_screen_) {
    // Full screen covers the display the window lies on: only the one asked for will do, unless
    // the window manager never lets the window get there.
    if (on_asked_display() || last_look) {
      full_screen_shown_ = true;
      window_->ShowFullScreen(true);
      return false;
    }
  } else {
    if (size_ && window_->GetSize() != *size_) window_->SetSize(size_->x, size_->y);
  }
  if (position_ && looks_ % looks_per_position_request == 0 && (full_screen_ || window_->GetPosition() != *position_))
    request_position();
  return !last_look;
}

bool WindowPlacement::on_asked_display() const {
  if (!position_) return true;
  const int asked = wxDisplay::GetFromPoint(*position_);
  // The client area's corner is exact where the frame's position is the toolkit's guess.
  return asked != wxNOT_FOUND &&
         wxDisplay(unsigned(asked)).GetGeometry().Contains(window_->ClientToScreen(wxPoint(0, 0)));
}

void WindowPlacement::request_position() {
  if (!window_ || !position_) return;
  // A step aside first, so that wx really asks for the position even where it believes the
  // window already stands.
  if (window_->GetPosition() == *position_) window_->Move(position_->x + 1, position_->y, exact);
  window_->Move(position_->x, position_->y, exact);
}

}  // namespace vexilo::ui
