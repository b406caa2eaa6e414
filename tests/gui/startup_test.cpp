// The main window right after start, built from the real main.xrc, and the real program's
// start and close from another working folder.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "support/gui_app.h"
#include "support/main_window.h"
#include "support/program_folder.h"
#include "support/recording_view.h"
#include "support/x11_windows.h"
#include "ui/my_background.h"
#include "ui/vexilo_app.h"

// Passed to posix_spawn so the program inherits this test's environment, display included.
extern char** environ;

namespace vexilo::test {
namespace {

namespace fs = std::filesystem;

TEST(StartUp, TheMainWindowComesUpInItsStartState) {
  ProgramFolder folder(false);
  copy_program_files(folder.path());
  ASSERT_TRUE(ui::load_window_descriptions());
  auto* window = start_main_window(std::chrono::milliseconds(200));

  // A menu check item's name and the mark it must carry at start.
  struct Check {
    const char* item;
    bool checked;
  };
  for (const Check& c : {Check{"deleteFromCollage", true},
                         {"keepCollageHistory", true},
                         {"resizeCollagePics", true},
                         {"rotateCollagePics", true},
                         {"collageSubdirs", true},
                         {"viewStatusWindow", false},
                         {"randomCollage", false},
                         {"randomDownload", false},
                         {"makeBigCollage", false}}) {
    EXPECT_EQ(window->is_checked(c.item), c.checked) << c.item;
  }
  EXPECT_FALSE(window->component("msgDL")->IsShown());
  for (const char* viewer : {"mainImage", "buttonURL", "inputDelay2", "speedIndicator", "buttonRestart"})
    EXPECT_FALSE(window->component(viewer)->IsShown()) << viewer;
  EXPECT_TRUE(window->component("craigslistGo")->IsShown());
  EXPECT_TRUE(window->component("googleSearchterm")->IsShown());

  auto* section = window->component_as<wxChoice>("craigslistSection");
  auto* city = window->component_as<wxChoice>("craigslistCity");
  ASSERT_TRUE(section && city);
  // No section is chosen at start; the list has 33 entries, the first of them "all community". The
  // city defaults to San Francisco, and NYC sits at index 15, the entry the search tests select.
  EXPECT_EQ(section->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(section->GetCount(), 33u);
  EXPECT_EQ(section->GetString(0), "all community");
  EXPECT_EQ(city->GetStringSelection(), "San Francisco");
  EXPECT_EQ(city->GetString(15), "NYC");

  EXPECT_EQ(window->GetTitle(), "Vexilo v.55 beta");
  EXPECT_EQ(window->GetStatusBar()->GetStatusText(), "Yo mama.");
  EXPECT_EQ(window->component_as<wxSlider>("inputDelay2")->GetValue(), 6);
  EXPECT_EQ(window->slider_value(), 6);
  // The indicator shows the picture for slider value 6, pixel for pixel; the viewer picture is
  // one pixel until the first picture comes.
  auto* indicator = window->component_as<wxStaticBitmap>("speedIndicator");
  ASSERT_TRUE(indicator && indicator->GetBitmap().IsOk());
  wxImage arrow("assets/arrow+1.jpg");
  ASSERT_TRUE(arrow.IsOk());
  const wxImage shown = indicator->GetBitmap().ConvertToImage();
  ASSERT_EQ(shown.GetSize(), arrow.GetSize());
  // Compares the RGB bytes, 3 per pixel over width × height pixels. The sizes were asserted equal
  // first, so the read stays within the arrow's data.
  EXPECT_TRUE(std::equal(shown.GetData(), shown.GetData() + 3 * shown.GetWidth() * shown.GetHeight(), arrow.GetData()));
  const wxSize viewer = window->component("mainImage")->GetSize();
  EXPECT_EQ(viewer, wxSize(1, 1)) << viewer.x << " x " << viewer.y;

  Core& core = window->core();
  EXPECT_EQ(core.collage_counter, 0);
  // A zero sum means the download, collage and viewer lists are all empty.
  EXPECT_EQ(core.download_these_arr.size() + core.collage_pics_arr.size() + core.all_images_arr.size(), 0u);
  EXPECT_FALSE(core.stop_craigslist_search.yes() || core.stop_google_search.yes() || core.stop_viewer_thread.yes());
  // The doubled slash names the same folder as movies/temp.
  for (const char* made : {"pics", "movies", "movies//temp", "collages"}) EXPECT_TRUE(fs::is_directory(made)) << made;

  // Messages written while msgDL is hidden still reach it, newest first.
  message_write(core, "A", MessageLocation::msg_dl);
  message_write(core, "B", MessageLocation::msg_dl);
  pump_events(std::chrono::milliseconds(50));
  EXPECT_EQ(window->component_as<wxTextCtrl>("msgDL")->GetValue(), "B\nA\n");
  EXPECT_EQ(window->GetStatusBar()->GetStatusText(), "B");
  window->Hide();
}

// Leftover .part files whose process id is dead must go, wherever they lie; the session's picture
// and counter file must stay.
TEST(StartUp, TheStartRemovesWhatAKilledRunLeftHalfWrittenAndNothingElse) {
  ProgramFolder folder;
  copy_program_files(folder.path());
  ASSERT_TRUE(ui::load_window_descriptions());
  // Temporary files of a run that has ended: its process id is no one's now.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  // The name follows the pattern .vexilo-<pid>-<suffix>.part, carrying the dead process's id.
  const std::string left = ".vexilo-" + std::to_string(ended) + "-k1L2m3.part";
  const std::string session = "pics/2024-03-05__06-07-08/";
  fs::create_directory(session);
  for (const std::string& name : {session + left, "collages/" + left, "movies//temp/" + left, left})
    write_file(name, "half a picture");
  for (const std::string& name : {session + "0000000001.jpg", session + "counter.txt"}) write_file(name, "");

  // The cleanup happens during start-up, so starting and at once hiding the window is enough.
  start_main_window()->Hide();

  for (const std::string& name : {session + left, "collages/" + left, "movies//temp/" + left, left})
    EXPECT_FALSE(fs::exists(name)) << name;
  for (const std::string& name : {session + "0000000001.jpg", session + "counter.txt"})
    EXPECT_TRUE(fs::exists(name)) << name;
}

// The built program runs as its own process while the working folder is elsewhere. Its folders
// must appear beside the executable, with none in the working folder.
TEST(StartUp, TheProgramWorksBesideItsExecutableAndEndsWithStatusOneOnClose) {
  ProgramFolder elsewhere(false);  // the caller's folder
  fs::path program = elsewhere.path() / "program";
  fs::create_directory(program);
  copy_program_files(program);
  fs::copy_file(built_program_folder() / "vexilo", program / "vexilo");
  fs::create_directory(program / "pics");  // one folder already there is no error

  std::string exe = (program / "vexilo").string();
  char* argv[] = {exe.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);

  // wait_for_window gives 0 if no window of this process gets the title within 10 seconds.
  unsigned long window = wait_for_window(pid, "Vexilo v.55 beta", std::chrono::seconds(10));
  ASSERT_NE(window, 0u) << "the main window never got its title";
  // The folders come with start-up, a moment after the title.
  ASSERT_TRUE(wait_until([&] { return fs::is_directory(program / "collages"); }));
  for (const char* made : {"pics", "movies", "movies/temp", "collages"})
    EXPECT_TRUE(fs::is_directory(program / made)) << made;
  EXPECT_FALSE(fs::exists(elsewhere.path() / "movies"));
  // A temp.jpg is put in place so that its removal on close can be checked.
  fs::copy_file(program / "assets" / "arrow+1.jpg", program / "assets" / "temp.jpg");

  request_close(window);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Closing the main window ends the program with status 1, and temp.jpg is gone afterwards.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_FALSE(fs::exists(program / "assets" / "temp.jpg"));
}

}  // namespace
}  // namespace vexilo::test
