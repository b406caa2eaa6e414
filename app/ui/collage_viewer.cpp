#include "ui/collage_viewer.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

#include "platform/failure.h"

namespace vexilo::ui {

namespace {
constexpr char description[] = "collage.xrc";
// Placements the window manager overrides after the map are asked for again this many times.
constexpr int position_requests_after_map = 3;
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

std::weak_ptr<WindowPlacement> WindowPlacement::attach(wxFrame& window) {
  std::shared_ptr<WindowPlacement> placement(new WindowPlacement(window));
  window.Bind(wxEVT_SHOW, [placement](wxShowEvent& event) {
    if (event.IsShown()) placement->on_mapped();
    event.Skip();
  });
  window.Bind(wxEVT_MOVE, [placement](wxMoveEvent& event) {
    placement->on_moved(event.GetPosition());
    event.Skip();
  });
  return placement;
}

void WindowPlacement::move(int x, int y) {
  position_ = wxPoint(x, y);
  if (mapped_) request_position();
}

void WindowPlacement::set_geometry(int x, int y, int width, int height) {
  if (window_) window_->SetSize(width, height);
  move(x, y);
}

void WindowPlacement::full_screen() {
  full_screen_ = true;
  if (mapped_ && window_) window_->ShowFullScreen(true);
}

void WindowPlacement::on_mapped() {
  if (mapped_) return;
  mapped_ = true;
  position_requests_left_ = position_requests_after_map;
  if (position_) request_position();
  if (full_screen_ && window_) window_->ShowFullScreen(true);
}

void WindowPlacement::on_moved(wxPoint now) {
  if (!mapped_ || !position_ || full_screen_ || now == *position_ || position_requests_left_ <= 0) return;
  --position_requests_left_;
  request_position();
}

void WindowPlacement::request_position() {
  if (window_) window_->Move(position_->x, position_->y, exact);
}

}  // namespace vexilo::ui
