// The parts of the main window's behaviour that need no toolkit: the reset of the viewer side
// and the two groups of components that searches show and hide.
#pragma once

#include <string>
#include <vector>

#include "core/core.h"

namespace vexilo {

// Both search forms, in the order they are shown and hidden.
const std::vector<std::string>& search_form_components();
// The viewer controls.
const std::vector<std::string>& viewer_components();

void craigslist_visible(Core& core, bool visible);
void image_viewer_visible(Core& core, bool visible);

// Empties the viewer list, forgets the picture last shown, shows the search forms, hides the
// viewer controls and sets the status bar to "Yo mama.".
void initialize(Core& core);

}  // namespace vexilo
