// What a killed run leaves behind: the temporary files of downloads and of replaced files
// (collages, frames, resized pictures, counters), each beside the file it was to become.
#pragma once

#include "core/settings.h"

namespace vexilo {

// Removes them from the program folder, collages/, the movie and frame folders and every
// session folder under temp_dir. Run at start, before any worker writes.
void remove_left_temporaries(const Settings& settings);

}  // namespace vexilo
