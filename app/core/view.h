// What the core needs of the windows. The wx main window implements it (and hands every call
// from a worker thread to the GUI thread, in order); tests use a recording fake.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/message_log.h"

namespace vexilo {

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

  // The open collage window; each call does nothing when none is open.
  virtual void collage_window_set_picture(const std::string& file) = 0;
  virtual void collage_window_move_picture(int x, int y) = 0;
  virtual void close_collage_window() = 0;

  // A modal message box without owner; returns once the user has dismissed it.
  virtual void message_box(const std::string& caption, const std::string& text) = 0;
};

}  // namespace vexilo
