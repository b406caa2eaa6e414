// Talking to a real program's windows over X, as a window manager would. Kept apart from the
// tests because Xlib's macros clash with GoogleTest's.
#pragma once

#include <array>
#include <chrono>
#include <string>

namespace vexilo::test {

// Waits for a window of the process pid with this title to appear on the display; its id, or 0.
unsigned long wait_for_window(int pid, const std::string& title, std::chrono::milliseconds timeout);
// The rectangle on the screen, x, y, width and height, of the window manager's frame around the
// window (its ancestor just below the root window); all zero when the window is gone.
std::array<int, 4> frame_rectangle(unsigned long window);
// Sends the window the close request a window manager sends for its close box.
void request_close(unsigned long window);

}  // namespace vexilo::test
