// Messages and widget changes reach the real main window in the order they were made, from
// whatever thread.
#include <gtest/gtest.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/folder_adder.h"
#include "core/main_window.h"
#include "support/fake_site.h"
#include "support/gui_app.h"
#include "support/main_window.h"
#include "support/program_folder.h"
#include "ui/my_background.h"
#include "ui/vexilo_app.h"

namespace vexilo::test {
namespace {

// Each test gets its own program folder with the program's files copied in and a running main
// window. If the window descriptions fail to load, the test stops before any window is started.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    copy_program_files(folder.path());
    ASSERT_TRUE(ui::load_window_descriptions());
    window = start_main_window(std::chrono::milliseconds(100));
  }

  // The text of msgDL, read back as UTF-8 so it can be compared with the byte strings the tests
  // build.
  std::string area() const { return window->component_as<wxTextCtrl>("msgDL")->GetValue().utf8_string(); }
  std::string status() const { return window->GetStatusBar()->GetStatusText().utf8_string(); }
  // Lets every call queued so far run.
  void settle() {
    // The flag is held by a shared_ptr because the detached thread may outlive this call if
    // pump_until times out.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // on_gui_wait is called from a separate thread while this thread pumps events, so the GUI
    // thread stays free to run the empty call. done turns true only after on_gui_wait has
    // returned.
    std::thread([w = window, done] {
      w->on_gui_wait([] {});
      *done = true;
    }).detach();
    // A fatal failure here only returns from settle; the calling test then goes on to its checks.
    ASSERT_TRUE(pump_until([&] { return done->load(); }));
  }

  ProgramFolder folder{false};
  ui::MyBackground* window = nullptr;
};

// The worker's message is fully written, since the thread is joined, before the GUI thread's
// message. It is written to msg_collage, yet it still appears in msgDL below the newer one, while
// the status bar shows only the newest message.
TEST_F(Messages, AWorkerMessageThenAGuiThreadMessageShowTheWholeLogNewestFirst) {
  std::thread([&] { message_write(window->core(), "from the collager", MessageLocation::msg_collage); }).join();
  message_write(window->core(), "from the window", MessageLocation::msg_dl);
  settle();
  EXPECT_EQ(area(), "from the window\nfrom the collager\n");
  EXPECT_EQ(status(), "from the window");
}

// Six threads of 100 messages each race with 100 GUI-thread messages, 700 in all. Because their
// interleaving differs from run to run, the area is compared with the core's own log rather than
// with fixed text.
TEST_F(Messages, ManyConcurrentWritersLeaveTheAreaShowingTheLog) {
  std::vector<std::thread> writers;
  for (int t = 0; t < 6; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) message_write(window->core(), std::to_string(t) + "-" + std::to_string(i), {});
    });
  for (int i = 0; i < 100; ++i) {
    message_write(window->core(), "gui-" + std::to_string(i), MessageLocation::msg_dl);
    // A zero-length pump dispatches whatever is pending once, so GUI updates interleave with the
    // writers.
    pump_events(std::chrono::milliseconds(0));
  }
  for (auto& w : writers) w.join();
  settle();
  EXPECT_EQ(area(), window->core().text_area_message.text());
  EXPECT_EQ(status(), window->core().text_area_message.newest());
}

TEST_F(Messages, AQueuedSearchMessageDoesNotOverwriteALaterInitialize) {
  // A search thread's message and its showing of the viewer, still queued when the user restarts.
  std::thread([&] {
    message_write(window->core(), "Downloading page 1 of results...", MessageLocation::msg_dl);
    image_viewer_visible(window->core(), true);
  }).join();
  // The search thread's queued work reaches the GUI after initialize. initialize's status text and
  // search form must win, while the search message stays in the log.
  initialize(window->core());
  settle();
  EXPECT_EQ(status(), "Yo mama.");
  EXPECT_FALSE(window->component("buttonURL")->IsShown());
  EXPECT_TRUE(window->component("craigslistGo")->IsShown());
  EXPECT_EQ(area(), "Downloading page 1 of results...\n");
}

TEST_F(Messages, FileNamesInLatin1ShowWithTheirOddLettersReplacedAndTheLogStaysVisible) {
  // "café" holding "été.jpg" and "naïve.jpg", all three names in Latin-1.
  const std::string folder_name = "caf\xE9";
  std::filesystem::create_directory(folder_name);
  // These file names, and the folder name, are not valid UTF-8, so each such byte is expected to
  // show as the replacement character.
  for (const char* name : {"\xE9t\xE9.jpg", "na\xEFve.jpg"})
    write_file(std::filesystem::path(folder_name) / name, jpeg_bytes(30, 20));
  message_write(window->core(), "before", MessageLocation::msg_dl);
  // What Add folder to collage does once a file of the folder is chosen.
  add_directory_to_collage(window->core(), folder_name);

  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
  const std::string added = "Added all pics from caf" + bad + " (including subdirectories) to the collage queue.\n";
  const std::vector<std::string> pasted{"Added caf" + bad + "/" + bad + "t" + bad + ".jpg to the collage...\n",
                                        "Added caf" + bad + "/na" + bad + "ve.jpg to the collage...\n"};
  // The two pastes may finish in either order, so each line is searched for on its own.
  auto shows_both_pastes = [&] {
    const std::string text = area();
    return text.find(pasted[0]) != std::string::npos && text.find(pasted[1]) != std::string::npos;
  };
  EXPECT_TRUE(pump_until(shows_both_pastes)) << area();
  settle();
  const std::string text = area();
  // Newest first: the "Added all pics" line lies just above "before", and the later paste lines
  // lie above it.
  EXPECT_TRUE(text.ends_with(added + "before\n")) << text;
  EXPECT_TRUE(status().starts_with("Added caf" + bad + "/")) << status();
}

}  // namespace
}  // namespace vexilo::test
