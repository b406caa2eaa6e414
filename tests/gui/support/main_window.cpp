/*
 * Builds the main window the way the program starts it, and sends it control events by XRC id so
 * tests reach its real handlers.
 */
#include "main_window.h"

#include <wx/xrc/xmlres.h>

#include "gui_app.h"
#include "ui/my_background.h"

namespace vexilo::test {

ui::MyBackground* start_main_window(std::chrono::milliseconds settle, platform::Desktop* desktop) {
  auto* window = new ui::MyBackground();
  if (desktop) window->set_desktop(*desktop);
  window->Show();
  // on_initialize runs after Show, and the settle pump lets the events it queues run before the
  // window is returned.
  window->on_initialize();
  pump_events(settle);
  return window;
}

void send_command(ui::MyBackground* window, const char* command, wxEventType type) {
  wxCommandEvent event(type, wxXmlResource::GetXRCID(command));
  window->ProcessWindowEvent(event);
}

}  // namespace vexilo::test
