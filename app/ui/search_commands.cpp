// The commands that start the two web searches.
#include "ui/my_background.h"

namespace vexilo::ui {

void MyBackground::on_craigslistGo_command(wxCommandEvent&) {}

void MyBackground::on_googleGo_command(wxCommandEvent&) {}

}  // namespace vexilo::ui
