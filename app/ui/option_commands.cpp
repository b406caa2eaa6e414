// The check items of the menu bar: each handler makes its settings follow the mark, which the
// click has already changed.
#include "core/option_commands.h"
#include "core/collage_window.h"
#include "ui/my_background.h"

namespace vexilo::ui {

// Each check item hands its own name to follow_check_item; the mark has already flipped by the
// time the handler runs.
void MyBackground::on_viewStatusWindow_command(wxCommandEvent&) { follow_check_item("viewStatusWindow"); }
void MyBackground::on_deleteFromCollage_command(wxCommandEvent&) { follow_check_item("deleteFromCollage"); }
void MyBackground::on_keepCollageHistory_command(wxCommandEvent&) { follow_check_item("keepCollageHistory"); }
void MyBackground::on_resizeCollagePics_command(wxCommandEvent&) { follow_check_item("resizeCollagePics"); }
void MyBackground::on_rotateCollagePics_command(wxCommandEvent&) { follow_check_item("rotateCollagePics"); }
void MyBackground::on_randomCollage_command(wxCommandEvent&) { follow_check_item("randomCollage"); }
void MyBackground::on_randomDownload_command(wxCommandEvent&) { follow_check_item("randomDownload"); }
void MyBackground::on_collageSubdirs_command(wxCommandEvent&) { follow_check_item("collageSubdirs"); }

void MyBackground::on_makeBigCollage_command(wxCommandEvent&) {
  // The mark is read after the click. The size is handed over as a callback that gives the total
  // spanned width and the tallest display's height.
  apply_big_collage(core(), is_checked("makeBigCollage"), [this] {
    const SpannedDimensions span = calculate_spanned_screen_dimensions(core());
    return CollageSize{span.total_width, span.tallest_height};
  });
}

// Reads the mark and passes it with the item's name, so one core function serves every check item.
void MyBackground::follow_check_item(const std::string& item) { apply_check_item(core(), item, is_checked(item)); }

}  // namespace vexilo::ui
