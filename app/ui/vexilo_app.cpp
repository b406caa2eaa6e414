/*
 * Starts the program: makes the executable's folder current, loads the window descriptions and
 * quits at start-up when they cannot be read.
 */
#include "ui/vexilo_app.h"

#include <wx/image.h>
#include <wx/xrc/xmlres.h>

#include <cstdio>

#include "platform/platform.h"
#include "ui/my_background.h"

namespace vexilo::ui {

bool load_window_descriptions() {
  wxXmlResource::Get()->InitAllHandlers();
  return wxXmlResource::Get()->Load("main.xrc");
}

bool VexiloApp::OnInit() {
  // Must come first, because main.xrc is loaded by a path relative to the working folder.
  platform::make_executable_folder_current();
  wxInitAllImageHandlers();
  if (!load_window_descriptions()) {
    std::fprintf(stderr, "cannot read the window descriptions beside the program\n");
    return false;
  }
  auto* window = new MyBackground();
  window->Show();
  window->CallAfter([window] { window->on_initialize(); });
  return true;
}

}  // namespace vexilo::ui
