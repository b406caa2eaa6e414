#include "core/picture_tagging.h"

namespace vexilo {

void process_image(Core&, const std::string&) {}

void add_jpg_comment(Core&, const std::string&, const std::string&) {}

}  // namespace vexilo
