// Adding a folder's pictures to the collage queue (the command directoryAdd and test3).
#pragma once

#include <string>
#include <vector>

#include "core/core.h"
#include "core/picture_name.h"

namespace vexilo {

// Appends the pictures of folder (and, while collage_add_subdirs is "yes", of all its
// subfolders) to the collage queue in walk order, then reports the folder. A folder that
// cannot be read yields nothing; without subfolders, one that cannot be listed ends the call
// before anything is queued, without a report.
void add_directory_to_collage(Core& core, const std::string& folder);

// directoryAdd once its open-file dialog has closed: nothing when the user cancelled (whatever
// the dialog still holds) or chose nothing; else the folder of the first chosen file alone is
// added.
void add_folder_of_chosen_files(Core& core, bool accepted, const std::vector<std::string>& chosen);

// The folder of a chosen file: its path without the last component; a file in the root gives
// the root itself.
std::string folder_of_file(const std::string& path);

}  // namespace vexilo
