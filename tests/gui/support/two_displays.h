// For GUI tests that run on the two-display X server of two_displays.sh (see there): by default
// display 0 is DUMMY0, 1024x768 at 0,0, display 1 is DUMMY1, 800x600 at 1024,0, under openbox;
// its other layouts swap the primary or put the smaller display left of the primary.
#pragma once

#include <string>
#include <vector>

namespace vexilo::test {

// True when the test runs under two_displays.sh.
bool on_two_displays();
// Gives an output (DUMMY0, DUMMY1) another of the known modes (1024x768, 800x600, 801x601,
// 1022x766) where it stands. True when xrandr did so.
bool set_display_mode(const std::string& output, const std::string& mode);
// Runs a program (a full path, no shell) and waits for it; its exit status.
int run_program(const std::vector<std::string>& argv);

}  // namespace vexilo::test
