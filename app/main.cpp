// Vexilo: the entry point. The event loop never ends by itself; closing the main window ends
// the process.
#include "platform/platform.h"
#include "ui/vexilo_app.h"

wxIMPLEMENT_APP_NO_MAIN(vexilo::ui::VexiloApp);

int main(int argc, char** argv) {
  // The Escape watch has a display connection of its own on another thread.
  vexilo::platform::init_display_threads();
  return wxEntry(argc, argv);
}
