/*
 * Maps menu check items by name to yes/no settings and applies a click's mark to them;
 * makeBigCollage is handled apart, with its size from a function the caller gives.
 */
#include "core/option_commands.h"

#include <utility>

namespace vexilo {
namespace {

YesNo* setting_of(Core& core, const std::string& item) {
  Settings& s = core.settings;
  // Rebuilt on each lookup from the core passed in, so every pointer belongs to that core; the
  // names match yes_no_check_items.
  const std::pair<const char*, YesNo*> items[] = {
      {"resizeCollagePics", &s.collage_resize},        {"rotateCollagePics", &s.collage_rotate},
      {"randomCollage", &s.collage_randomize},         {"deleteFromCollage", &s.delete_from_collage_queue},
      {"keepCollageHistory", &s.keep_collage_history}, {"collageSubdirs", &s.collage_add_subdirs},
      {"randomDownload", &s.download_queue_randomize}, {"viewStatusWindow", &s.view_status_window},
  };
  for (const auto& [name, setting] : items) {
    if (item == name) return setting;
  }
  // An unknown name yields null, which apply_check_item treats as no setting to change.
  return nullptr;
}

}  // namespace

const std::vector<std::string>& yes_no_check_items() {
  static const std::vector<std::string> items = {"resizeCollagePics", "rotateCollagePics",  "randomCollage",
                                                 "deleteFromCollage", "keepCollageHistory", "collageSubdirs",
                                                 "randomDownload",    "viewStatusWindow"};
  return items;
}

void apply_check_item(Core& core, const std::string& item, bool checked) {
  if (YesNo* setting = setting_of(core, item)) setting->set(checked);
  // viewStatusWindow also sets msgDL's visibility, after its setting has changed.
  if (item == "viewStatusWindow") core.view.set_shown({"msgDL"}, checked);
}

void apply_big_collage(Core& core, bool checked, const std::function<CollageSize()>& spanned) {
  // spanned is called only when the item is checked.
  core.settings.set_collage_size(checked ? spanned() : Settings::default_collage_size);
}

}  // namespace vexilo
