/*
 * Matches the four marks as substrings, so a name like "a.jpg.txt" passes too.
 */
#include "core/picture_name.h"

namespace vexilo {

bool passes_picture_name_test(const std::string& name) {
  for (const char* mark : {".jpg", ".jpeg", ".JPG", ".JPEG"})
    if (name.find(mark) != std::string::npos) return true;
  return false;
}

}  // namespace vexilo
