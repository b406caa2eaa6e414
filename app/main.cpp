// Vexilo: the entry point. The event loop never ends by itself; closing the main window ends
// the process.
#include <cstdlib>

#include "platform/platform.h"
#include "ui/vexilo_app.h"

wxIMPLEMENT_APP_NO_MAIN(vexilo::ui::VexiloApp);

int main(int argc, char** argv) {
  // The Escape watch has a display connection of its own on another thread.
  vexilo::platform::init_display_threads();
  // Debian's mencoder decodes every second JPEG frame of an mf:// list wrongly with its
  // default decoder; assets/mplayer/mencoder.conf makes it use libjpeg. Set before any thread
  // starts, since setenv is not safe beside other threads.
  setenv("MPLAYER_HOME", (vexilo::platform::executable_folder() / "assets" / "mplayer").c_str(), 1);
  return wxEntry(argc, argv);
}
