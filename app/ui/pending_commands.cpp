// Commands whose behaviour is not built yet: they are routed, and do nothing.
#include "ui/my_background.h"

namespace vexilo::ui {

void MyBackground::on_buttonRestart_command(wxCommandEvent&) {}
void MyBackground::on_buttonStop_command(wxCommandEvent&) {}
void MyBackground::on_buttonPrev_command(wxCommandEvent&) {}
void MyBackground::on_doHelpAbout_command(wxCommandEvent&) {}
void MyBackground::on_newSession_command(wxCommandEvent&) {}
void MyBackground::on_clearCollageQueue_command(wxCommandEvent&) {}
void MyBackground::on_clearDownloadQueue_command(wxCommandEvent&) {}
void MyBackground::on_openMovies_command(wxCommandEvent&) {}
void MyBackground::on_openPics_command(wxCommandEvent&) {}
void MyBackground::on_openCollages_command(wxCommandEvent&) {}
void MyBackground::on_test1_command(wxCommandEvent&) {}
void MyBackground::on_test2_command(wxCommandEvent&) {}
void MyBackground::on_test3_command(wxCommandEvent&) {}
void MyBackground::on_viewStatusWindow_command(wxCommandEvent&) {}
void MyBackground::on_deleteFromCollage_command(wxCommandEvent&) {}
void MyBackground::on_keepCollageHistory_command(wxCommandEvent&) {}
void MyBackground::on_resizeCollagePics_command(wxCommandEvent&) {}
void MyBackground::on_rotateCollagePics_command(wxCommandEvent&) {}
void MyBackground::on_randomCollage_command(wxCommandEvent&) {}
void MyBackground::on_randomDownload_command(wxCommandEvent&) {}
void MyBackground::on_collageSubdirs_command(wxCommandEvent&) {}
void MyBackground::on_makeBigCollage_command(wxCommandEvent&) {}

}  // namespace vexilo::ui
