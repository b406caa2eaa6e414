// The real main window as the program starts it, for the tests that drive it.
#pragma once

#include <wx/event.h>

#include <chrono>

namespace vexilo::platform {
class Desktop;
}
namespace vexilo::ui {
class MyBackground;
}

namespace vexilo::test {

// A new main window, shown and started, its workers running, after `settle` of events; desktop,
// when given, takes the system's place. The window lives on: its workers hold on to its core.
ui::MyBackground* start_main_window(std::chrono::milliseconds settle = std::chrono::milliseconds(50),
                                    platform::Desktop* desktop = nullptr);

// Sends the window the event its control `command` sends: a button's, or one of that type.
void send_command(ui::MyBackground* window, const char* command, wxEventType type = wxEVT_BUTTON);

}  // namespace vexilo::test
