// Commands whose behaviour is not built yet: they are routed, and do nothing.
#include "ui/my_background.h"

namespace vexilo::ui {

void MyBackground::on_makeBigCollage_command(wxCommandEvent&) {}

}  // namespace vexilo::ui
