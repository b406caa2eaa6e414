// Diagnostic lines on standard output, one whole line at a time from any thread.
#pragma once

#include <string>

namespace vexilo {

void print_line(const std::string& line);

}  // namespace vexilo
