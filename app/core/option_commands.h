// The check items of the menu bar that switch settings while the program runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/core.h"

namespace vexilo {

// The check items whose mark is one yes/no setting, and viewStatusWindow, which also shows or
// hides msgDL.
const std::vector<std::string>& yes_no_check_items();

// Makes the item's settings follow its mark as the click left it. Unknown items change nothing.
void apply_check_item(Core& core, const std::string& item, bool checked);

// makeBigCollage: checked, the collage size becomes spanned() (all displays, read at the click);
// unchecked, 1024 x 768. Width and height change together.
void apply_big_collage(Core& core, bool checked, const std::function<CollageSize()>& spanned);

}  // namespace vexilo
