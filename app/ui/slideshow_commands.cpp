// The slideshow's controls: the speed slider, the pause command and the button that opens the
// page a picture came from.
#include "core/slideshow.h"
#include "ui/my_background.h"

namespace vexilo::ui {

void MyBackground::on_inputDelay2_select(wxCommandEvent&) {
  slider_moved();
  set_slider_speed(core());
}

// Not skipped: the toolkit's own middle click would move the slider away from the pause.
void MyBackground::on_inputDelay2_mouseMiddleDown(wxMouseEvent&) { pause_slideshow(core()); }

void MyBackground::on_arrows_command(wxCommandEvent&) { pause_slideshow(core()); }

void MyBackground::on_buttonURL_command(wxCommandEvent&) { open_picture_referrer(core()); }

}  // namespace vexilo::ui
