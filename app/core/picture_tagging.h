// Resizing and tagging of a downloaded picture, in place. Both deal with their own failures.
#pragma once

#include <string>

#include "core/core.h"

namespace vexilo {

// Resizes the picture file at path to the target longest edge and saves it in place.
void process_image(Core& core, const std::string& path);

// Writes referrer into the picture file at path: EXIF image description and JPEG comment.
void add_jpg_comment(Core& core, const std::string& path, const std::string& referrer);

}  // namespace vexilo
