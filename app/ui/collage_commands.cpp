// The command that adds a folder's pictures to the collage queue.
#include <wx/arrstr.h>
#include <wx/filedlg.h>

#include "core/folder_adder.h"
#include "ui/my_background.h"

namespace vexilo::ui {

void MyBackground::on_directoryAdd_command(wxCommandEvent&) {
  // Several files may be chosen and a typed name need not exist; the working folder stays.
  wxFileDialog dialog(this, "Open", wxEmptyString, wxEmptyString, "All Files (*.*)|*.*", wxFD_OPEN | wxFD_MULTIPLE);
  if (dialog.ShowModal() != wxID_OK) return;
  wxArrayString paths;
  dialog.GetPaths(paths);
  if (paths.IsEmpty()) return;
  add_directory_to_collage(core(), folder_of_file(paths[0].utf8_string()));
}

}  // namespace vexilo::ui
