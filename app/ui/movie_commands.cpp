// The command that turns the collage frames into a movie.
#include "core/movie_maker.h"
#include "ui/my_background.h"

namespace vexilo::ui {

void MyBackground::on_makeMovie_command(wxCommandEvent&) {
  // A failed step ends the command quietly; the window goes on handling events.
  try {
    make_movie(core(), core().settings.movies_dir + "temp/");
  } catch (...) {}
}

}  // namespace vexilo::ui
