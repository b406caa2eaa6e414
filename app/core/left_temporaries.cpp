/*
 * Sweeps four fixed folders, then each subfolder directly under temp_dir, through the platform's
 * removal of left temporaries.
 */
#include "core/left_temporaries.h"

#include <filesystem>

#include "platform/temporary_file.h"

namespace vexilo {

void remove_left_temporaries(const Settings& settings) {
  for (const std::string& folder :
       {std::string("."), std::string("collages"), settings.movies_dir, settings.movies_dir + "/temp"})
    platform::remove_left_temporaries(folder);
  // A missing or unreadable temp_dir quietly ends the sweep.
  std::error_code error;
  std::filesystem::directory_iterator it(settings.temp_dir, error), end;
  for (; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (it->is_directory(ignored)) platform::remove_left_temporaries(it->path().string());
  }
}

}  // namespace vexilo
