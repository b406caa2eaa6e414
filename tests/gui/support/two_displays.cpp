/*
 * Detects the two-display server by its VEXILO_XRANDR variable, which also names the xrandr
 * program that changes an output's mode.
 */
#include "two_displays.h"

#include <cstdlib>

#include "platform/platform.h"

namespace vexilo::test {

bool on_two_displays() { return std::getenv("VEXILO_XRANDR") != nullptr; }

bool set_display_mode(const std::string& output, const std::string& mode) {
  const char* xrandr = std::getenv("VEXILO_XRANDR");
  // With the variable unset, nothing runs and the result is false.
  return xrandr && run_program({xrandr, "--output", output, "--mode", mode}) == 0;
}

int run_program(const std::vector<std::string>& argv) { return platform::run_and_wait(argv); }

}  // namespace vexilo::test
