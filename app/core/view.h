// What the core needs of the windows. The wx main window implements it (and hands every call
// from a worker thread to the GUI thread, in order); tests use a recording fake.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/message_log.h"

namespace vexilo {

// One display of the desktop: its top-left corner in desktop coordinates and its size.
struct DisplayGeometry {
  int x, y, width, height;
  bool operator==(const DisplayGeometry&) const = default;
};

class View {
 public:
  virtual ~View() = default;

  // The message area msgDL gets the whole log, the status bar the newest message alone, both as
  // the log stands when the widgets are updated.
  virtual void show_messages(const MessageLog& log) = 0;
  virtual void set_status_text(const std::string& text) = 0;

  // Shows or hides the named components of the main window.
  virtual void set_shown(const std::vector<std::string>& components, bool shown) = 0;

  // The speed slider inputDelay2; readable from any thread.
  virtual int slider_value() const = 0;
  virtual void set_slider_value(int value) = 0;

  // Picture components of the main window by name (mainImage, speedIndicator).
  virtual void set_picture_file(const std::string& component, const std::string& file) = 0;
  // The same, but returns only once the picture has been loaded (or has failed to load), so the
  // caller may rewrite the file at once. A file that cannot be loaded changes nothing.
  virtual void load_picture_file(const std::string& component, const std::string& file) = 0;

  // Size and place of a component of the main window, the place in its panel's coordinates.
  virtual void set_component_size(const std::string& component, int width, int height) = 0;
  virtual void move_component(const std::string& component, int x, int y) = 0;
  virtual void set_button_label(const std::string& component, const std::string& label) = 0;

  // The open collage window; each call does nothing when none is open.
  virtual void collage_window_set_picture(const std::string& file) = 0;
  virtual void collage_window_move_picture(int x, int y) = 0;
  virtual void close_collage_window() = 0;

  // The toolkit's displays, the primary first, read anew at each call. GUI thread only.
  virtual std::vector<DisplayGeometry> displays() const = 0;

  // Opening the collage window, on the GUI thread; each call is carried out before it returns.
  // Closes the open collage window, if any, and makes a new one from its description, shown at
  // once. Throws a Failure when none can be made, or when the one made lacks mainImage (it then
  // stays open).
  virtual void open_collage_window() = 0;
  virtual void collage_window_move(int x, int y) = 0;
  // Full screen on the display the window lies on, without title bar, border or bars.
  virtual void collage_window_full_screen() = 0;
  virtual void collage_window_set_geometry(int x, int y, int width, int height) = 0;

  // A modal message box without owner; returns once the user has dismissed it.
  virtual void message_box(const std::string& caption, const std::string& text) = 0;
};

}  // namespace vexilo
