// The command that adds a folder's pictures to the collage queue.
#include "ui/my_background.h"

namespace vexilo::ui {

void MyBackground::on_directoryAdd_command(wxCommandEvent&) {}

}  // namespace vexilo::ui
