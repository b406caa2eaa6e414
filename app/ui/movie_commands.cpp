// The command that turns the collage frames into a movie.
#include "ui/my_background.h"

namespace vexilo::ui {

void MyBackground::on_makeMovie_command(wxCommandEvent&) {}

}  // namespace vexilo::ui
