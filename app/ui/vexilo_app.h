// The application: makes the program's folder the working folder, loads the window
// descriptions, shows the main window and runs its start-up at the first turn of the loop.
#pragma once

#include <wx/app.h>

namespace vexilo::ui {

class VexiloApp : public wxApp {
 public:
  bool OnInit() override;
};

// Loads main.xrc from the working folder; false when it is missing. The collage window reads
// its own description at each opening.
bool load_window_descriptions();

}  // namespace vexilo::ui
