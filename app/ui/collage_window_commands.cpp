// The commands that open the collage window on a monitor or spanned over all, and close it.
#include "core/collage_window.h"
#include "ui/my_background.h"

namespace vexilo::ui {

void MyBackground::on_collageMon1_command(wxCommandEvent&) { launch_collage_viewer(core(), 0, "yes"); }
void MyBackground::on_collageMon2_command(wxCommandEvent&) { launch_collage_viewer(core(), 1, "yes"); }
void MyBackground::on_collageMon3_command(wxCommandEvent&) { launch_collage_viewer(core(), 2, "yes"); }
void MyBackground::on_collageSpan_command(wxCommandEvent&) { launch_collage_viewer(core(), 0, "no"); }
void MyBackground::on_menuKillcollage_command(wxCommandEvent&) { close_collage_window(); }

}  // namespace vexilo::ui
