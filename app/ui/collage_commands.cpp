// The command that adds a folder's pictures to the collage queue.
#include <wx/arrstr.h>
#include <wx/filedlg.h>

#include <string>
#include <vector>

#include "core/folder_adder.h"
#include "ui/my_background.h"

namespace vexilo::ui {

void MyBackground::on_directoryAdd_command(wxCommandEvent&) {
  // Several files may be chosen and a typed name need not exist; the working folder stays.
  wxFileDialog dialog(this, "Open", wxEmptyString, wxEmptyString, "All Files (*.*)|*.*", wxFD_OPEN | wxFD_MULTIPLE);
  const bool accepted = dialog.ShowModal() == wxID_OK;
  wxArrayString paths;
  dialog.GetPaths(paths);
  std::vector<std::string> chosen;
  for (const wxString& path : paths) chosen.push_back(path.utf8_string());
  add_folder_of_chosen_files(core(), accepted, chosen);
}

}  // namespace vexilo::ui
