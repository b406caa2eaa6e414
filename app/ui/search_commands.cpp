// The commands that start the two web searches. The handlers only read the form; what follows
// from it is the core's.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "core/classifieds_search.h"
#include "core/image_search.h"
#include "core/main_window.h"
#include "ui/my_background.h"

namespace vexilo::ui {
namespace {

std::optional<std::string> selected_item(const wxChoice* choice) {
  // No choice widget or no selection gives nullopt, which the core can tell apart from an empty
  // entry.
  if (!choice || choice->GetSelection() == wxNOT_FOUND) return std::nullopt;
  return choice->GetStringSelection().utf8_string();
}

// A missing field reads as empty text.
std::string text_of(const wxTextCtrl* field) { return field ? field->GetValue().utf8_string() : std::string(); }

}  // namespace

void MyBackground::on_craigslistGo_command(wxCommandEvent&) {
  CraigslistForm form;
  form.section = selected_item(component_as<wxChoice>("craigslistSection"));
  form.city = selected_item(component_as<wxChoice>("craigslistCity"));
  form.keywords = text_of(component_as<wxTextCtrl>("craigslistSearchterm"));
  auto* filter = component_as<wxCheckBox>("craigslistPenisFilter");
  // A missing checkbox counts as unchecked.
  form.penis_filter = filter && filter->GetValue();
  form.start = selected_item(component_as<wxChoice>("craigslistStart"));
  form.limit = selected_item(component_as<wxChoice>("craigslistLimit"));
  // Every field is read before the core is called, so the core gets one snapshot of the form.
  craigslist_go(core(), form);
}

void MyBackground::on_googleGo_command(wxCommandEvent&) {
  // The classifieds view is hidden and the image viewer shown before the query starts.
  craigslist_visible(core(), false);
  image_viewer_visible(core(), true);
  query_google(core(), text_of(component_as<wxTextCtrl>("googleSearchterm")));
}

}  // namespace vexilo::ui
