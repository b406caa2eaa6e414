// The session and option commands on the real main window with its real workers: check marks
// and settings agree after every click, buttonRestart and newSession bring the search form
// back for a second search of either kind, and a new session numbers its pictures afresh
// while the old session's work is still going on.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <regex>

#include "core/collage_window.h"
#include "core/option_commands.h"
#include "imaging/picture.h"
#include "support/fake_site.h"
#include "support/gui_app.h"
#include "support/main_window.h"
#include "support/program_folder.h"
#include "support/stdout_capture.h"
#include "ui/my_background.h"
#include "ui/vexilo_app.h"

namespace vexilo::test {
namespace {

namespace fs = std::filesystem;

// A click on a check item as the toolkit carries it out: GTK activates the menu item, which
// flips its mark, and only then does wx send the command. Asked of GTK by name, as it is loaded
// with wx already.
void click(ui::MyBackground* window, const std::string& item) {
  using Activate = void (*)(GtkWidget*);
  static const auto activate = reinterpret_cast<Activate>(dlsym(RTLD_DEFAULT, "gtk_menu_item_activate"));
  ASSERT_TRUE(activate) << "GTK is not loaded";
  wxMenuItem* menu_item = window->GetMenuBar()->FindItem(wxXmlResource::GetXRCID(wxString::FromUTF8(item)));
  ASSERT_TRUE(menu_item && menu_item->IsCheckable()) << item;
  const bool before = menu_item->IsChecked();
  activate(menu_item->GetMenuItem());
  EXPECT_NE(menu_item->IsChecked(), before) << item;
}

TEST(OptionItems, EveryMarkAgreesWithItsSettingAfterEveryClick) {
  ProgramFolder folder(false);
  copy_program_files(folder.path());
  ASSERT_TRUE(ui::load_window_descriptions());
  ui::MyBackground* window = start_main_window();
  Settings& s = window->core().settings;
  const std::pair<std::string, const YesNo*> settings[] = {
      {"resizeCollagePics", &s.collage_resize},        {"rotateCollagePics", &s.collage_rotate},
      {"randomCollage", &s.collage_randomize},         {"deleteFromCollage", &s.delete_from_collage_queue},
      {"keepCollageHistory", &s.keep_collage_history}, {"collageSubdirs", &s.collage_add_subdirs},
      {"randomDownload", &s.download_queue_randomize}, {"viewStatusWindow", &s.view_status_window},
  };
  const SpannedDimensions span = calculate_spanned_screen_dimensions(window->core());
  const CollageSize spanned{span.total_width, span.tallest_height};
  ASSERT_NE(spanned, Settings::default_collage_size) << "the screen is 1280 x 1024";
  auto expect_agreement = [&](const std::string& after) {
    pump_events(std::chrono::milliseconds(5));
    for (const auto& [item, setting] : settings)
      EXPECT_EQ(window->is_checked(item), setting->yes()) << item << " after a click on " << after;
    EXPECT_EQ(window->component("msgDL")->IsShown(), s.view_status_window.yes()) << after;
    EXPECT_EQ(s.collage_size(), window->is_checked("makeBigCollage") ? spanned : Settings::default_collage_size)
        << after;
  };
  expect_agreement("nothing");
  std::vector<std::string> items = yes_no_check_items();
  items.push_back("makeBigCollage");
  for (const std::string& item : items) {
    for (int i = 0; i < 2; ++i) {
      ASSERT_NO_FATAL_FAILURE(click(window, item));
      expect_agreement(item);
    }
  }
  ASSERT_NO_FATAL_FAILURE(click(window, "randomCollage"));
  EXPECT_TRUE(s.collage_randomize.yes());
  window->Hide();
}

TEST(SessionCommands, RestartAndNewSessionBringBackTheFormForEitherSearch) {
  ProgramFolder folder(false);
  copy_program_files(folder.path());
  ASSERT_TRUE(ui::load_window_descriptions());
  FakeSite site;
  // Every result page lists one picture of its own.
  std::atomic<int> served{0};
  site.route("images.google.com", "/images", [&](const SiteRequest&) {
    return SiteResponse{
        200, "<img src=\"http://pics.example/g" + std::to_string(++served) + ".jpg\">", "text/html", {}};
  });
  site.route("newyork.craigslist.org", "/search/sss",
             SiteResponse{200, R"(<a href="/nyc/sss/1.html">)", "text/html", {}});
  site.route("craigslist.org", "/nyc/sss/1.html",
             SiteResponse{200, "http://pics.example/c1.jpg http://pics.example/c2.jpg", "text/html", {}});
  const std::string picture = jpeg_bytes(40, 30);
  for (int i = 1; i <= 40; ++i)
    site.route("pics.example", "/g" + std::to_string(i) + ".jpg", SiteResponse{200, picture, "image/jpeg", {}});
  for (const char* path : {"/c1.jpg", "/c2.jpg"})
    site.route("pics.example", path, SiteResponse{200, picture, "image/jpeg", {}});
  auto requests_to = [&](const std::string& host) {
    int n = 0;
    for (const auto& r : site.requests()) n += r.host == host;
    return n;
  };

  ui::MyBackground* window = start_main_window();
  Core& core = window->core();
  auto form_shown = [&] {
    return window->component("craigslistGo")->IsShown() && window->component("googleGo")->IsShown() &&
           !window->component("mainImage")->IsShown() && !window->component("buttonURL")->IsShown();
  };
  auto google = [&](const char* keyword) {
    window->component_as<wxTextCtrl>("googleSearchterm")->SetValue(keyword);
    send_command(window, "googleGo");
  };

  google("first");
  ASSERT_TRUE(pump_until([&] { return !core.all_images_arr.empty(); }));
  EXPECT_FALSE(form_shown());
  send_command(window, "buttonRestart");
  pump_events(std::chrono::milliseconds(5));
  EXPECT_TRUE(form_shown());
  EXPECT_TRUE(core.stop_google_search.yes() && core.stop_viewer_thread.yes());
  EXPECT_TRUE(core.all_images_arr.empty());
  EXPECT_EQ(window->GetStatusBar()->GetStatusText(), "Yo mama.");
  EXPECT_EQ(window->component_as<wxTextCtrl>("googleSearchterm")->GetValue(), "first");

  // A second image search runs.
  const int pages_before = requests_to("images.google.com");
  google("second");
  EXPECT_FALSE(core.stop_google_search.yes() || core.stop_viewer_thread.yes());
  EXPECT_TRUE(pump_until([&] { return requests_to("images.google.com") > pages_before; }));
  EXPECT_FALSE(form_shown());

  // A new session while that search, its downloads, pastes and the slideshow are under way.
  const std::string old_session = core.session_name.get();
  send_command(window, "newSession");
  EXPECT_TRUE(form_shown());
  const std::string session = core.session_name.get();
  send_command(window, "newSession");  // within the same second or the next: either way it ends clean
  EXPECT_TRUE(fs::is_directory("pics/" + old_session));
  EXPECT_FALSE(core.collage.get() && core.collage.get()->start_time == old_session);

  // Then a classifieds search: its pictures go to the new session, numbered from 1.
  window->component_as<wxChoice>("craigslistSection")->SetStringSelection("all for sale / wanted");
  window->component_as<wxChoice>("craigslistCity")->SetStringSelection("NYC");
  window->component_as<wxTextCtrl>("craigslistSearchterm")->SetValue("chair");
  window->component_as<wxChoice>("craigslistStart")->SetStringSelection("0");
  window->component_as<wxChoice>("craigslistLimit")->SetStringSelection("100");
  send_command(window, "craigslistGo");
  EXPECT_FALSE(form_shown());
  const std::string made = "pics/" + core.session_name.get();
  ASSERT_TRUE(pump_until([&] {
    for (const auto& record : core.all_images_arr.snapshot())
      if (record.referrer == "http://craigslist.org/nyc/sss/1.html") return true;
    return false;
  }));
  ASSERT_TRUE(pump_until([&] { return core.all_images_arr.size() >= 2; }));
  // Whatever of the image search still arrived came into the same folder; all numbers are
  // taken in order and every picture named in the viewer list is there.
  for (const auto& record : core.all_images_arr.snapshot()) {
    EXPECT_TRUE(record.path.starts_with(made + "/")) << record.path;
    EXPECT_TRUE(imaging::open_picture(record.path)) << record.path;
  }
  EXPECT_TRUE(fs::exists(made + "/0000000001.jpg"));
  EXPECT_NE(session, "");

  // test2 names the collager's thread and says that it runs.
  {
    StdoutCapture out;
    send_command(window, "test2");
    EXPECT_TRUE(std::regex_match(out.lines().back(), std::regex(R"(collagerThread: thread \d+, running)")))
        << out.text();
  }
  kill_thread(core);
  core.download_these_arr.clear();
  window->Hide();
}

}  // namespace
}  // namespace vexilo::test
