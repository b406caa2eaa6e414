// The application: makes the program's folder the working folder, loads the window
// descriptions, shows the main window and runs its start-up at the first turn of the loop.
#pragma once

#include <wx/app.h>

namespace vexilo::ui {

class VexiloApp : public wxApp {
 public:
  bool OnInit() override;
};

// Loads main.xrc and collage.xrc from the working folder; false when either is missing.
bool load_window_descriptions();

}  // namespace vexilo::ui
