// Whether a file counts as a picture by its name.
#pragma once

#include <string>

namespace vexilo {

// ".jpg", ".jpeg", ".JPG" or ".JPEG" anywhere in the text; other spellings do not count.
bool passes_picture_name_test(const std::string& name);

}  // namespace vexilo
