// Vexilo: the entry point. The event loop never ends by itself; closing the main window ends
// the process.
#include "ui/vexilo_app.h"

wxIMPLEMENT_APP_NO_MAIN(vexilo::ui::VexiloApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
