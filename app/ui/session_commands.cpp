// The commands that stop, restart and renew the session, empty the queues, show the program's
// folders and the About box, and the developer commands. What they do is the core's.
#include "core/session_commands.h"
#include "platform/console.h"
#include "ui/my_background.h"

namespace vexilo::ui {

void MyBackground::on_buttonStop_command(wxCommandEvent&) { button_stop(core()); }
void MyBackground::on_buttonRestart_command(wxCommandEvent&) { button_restart(core()); }
void MyBackground::on_newSession_command(wxCommandEvent&) { new_session(core()); }
void MyBackground::on_clearDownloadQueue_command(wxCommandEvent&) { clear_download_queue(core()); }
void MyBackground::on_clearCollageQueue_command(wxCommandEvent&) { clear_collage_queue(core()); }
void MyBackground::on_openMovies_command(wxCommandEvent&) { open_folder(core(), core().settings.movies_dir); }
void MyBackground::on_openPics_command(wxCommandEvent&) { open_folder(core(), core().settings.temp_dir); }
void MyBackground::on_openCollages_command(wxCommandEvent&) { open_folder(core(), "collages/"); }
void MyBackground::on_doHelpAbout_command(wxCommandEvent&) { help_about(core()); }
void MyBackground::on_buttonPrev_command(wxCommandEvent&) { button_prev(); }
void MyBackground::on_test1_command(wxCommandEvent&) { test1(core()); }
void MyBackground::on_test2_command(wxCommandEvent&) { print_line(collager_thread_description()); }
void MyBackground::on_test3_command(wxCommandEvent&) { test3(core()); }

}  // namespace vexilo::ui
