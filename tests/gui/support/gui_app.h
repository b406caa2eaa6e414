// wx for GUI test programs: the test program's main() starts wx once (no window); tests build
// the real windows from the real .xrc files and pump the event loop themselves.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

namespace vexilo::test {

// Runs pending events and CallAfter calls for about this long.
void pump_events(std::chrono::milliseconds duration);
// Pumps events until condition holds or the time is up; true when it held.
bool pump_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The build's program folder ($VEXILO_PROGRAM_DIR).
std::filesystem::path built_program_folder();
// Copies the window descriptions and assets of the built program folder into folder.
void copy_program_files(const std::filesystem::path& folder);

}  // namespace vexilo::test
