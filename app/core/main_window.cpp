/*
 * Shows and hides the two named component groups through the view and resets the viewer side; each
 * group list is built on first use and then shared.
 */
#include "core/main_window.h"

namespace vexilo {

// Built once and kept for the whole process, so a caller may keep the returned reference.
const std::vector<std::string>& search_form_components() {
  static const std::vector<std::string> names = {
      "craigslistSection", "craigslistSearchterm", "craigslistStart", "craigslistLimit",       "craigslistGo",
      "craigslistText1",   "craigslistText2",      "craigslistText3", "craigslistText4",       "craigslistText5",
      "craigslistText6",   "craigslistText7",      "craigslistCity",  "craigslistPenisFilter", "googleText1",
      "googleText2",       "googleSearchterm",     "googleGo"};
  return names;
}

const std::vector<std::string>& viewer_components() {
  static const std::vector<std::string> names = {"buttonURL",   "inputDelay2", "speedIndicator", "buttonRestart",
                                                 "collageMon1", "collageMon2", "mainImage"};
  return names;
}

// Each group changes in a single set_shown call, in the order of its list.
void craigslist_visible(Core& core, bool visible) { core.view.set_shown(search_form_components(), visible); }

void image_viewer_visible(Core& core, bool visible) { core.view.set_shown(viewer_components(), visible); }

void initialize(Core& core) {
  core.all_images_arr.clear();
  // No picture's path is empty, so the next picture is shown afresh.
  core.previous_pic.set(std::string());
  // The search forms are shown before the viewer controls are hidden.
  craigslist_visible(core, true);
  image_viewer_visible(core, false);
  core.view.set_status_text("Yo mama.");
}

}  // namespace vexilo
