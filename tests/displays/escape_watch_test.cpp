// The Escape watch of the real main window, with the key pressed through XTEST as a keyboard
// would: nothing in its first 2 s, then it closes the collage window whatever window has the
// focus. One test program, one main window, so that only one watch runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/xrc/xmlres.h>

#include <chrono>

#include "support/gui_app.h"
#include "support/program_folder.h"
#include "support/two_displays.h"
#include "ui/my_background.h"
#include "ui/vexilo_app.h"

extern char** environ;

namespace vexilo::test {
namespace {

using namespace std::chrono_literals;

int xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_program(argv);
}

// Holds Escape down while it lives.
struct EscapeHeld {
  EscapeHeld() { EXPECT_EQ(xdotool({"keydown", "Escape"}), 0); }
  ~EscapeHeld() { xdotool({"keyup", "Escape"}); }
};

TEST(EscapeWatch, DoesNothingForTwoSecondsThenClosesTheCollageWindowWhateverHasTheFocus) {
  ASSERT_TRUE(on_two_displays()) << "run through gui/support/two_displays.sh";
  ProgramFolder folder(false);
  copy_program_files(folder.path());
  ASSERT_TRUE(ui::load_window_descriptions());
  auto* window = new ui::MyBackground();  // lives on: its workers hold on to its core
  window->Show();
  auto open_collage = [&](const char* command) {
    wxCommandEvent event(wxEVT_MENU, wxXmlResource::GetXRCID(command));
    window->ProcessWindowEvent(event);
    return window->viewerWindow.get() != nullptr;
  };

  {
    // Held from before the watch starts: the window it finds open closes, but not before 2 s.
    EscapeHeld held;
    const auto started = std::chrono::steady_clock::now();
    window->on_initialize();
    ASSERT_TRUE(open_collage("collageMon1"));
    ASSERT_TRUE(pump_until([&] { return !window->viewerWindow; }, 20s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
  }

  // Another program's window has the focus; the collage window closes all the same.
  ASSERT_TRUE(open_collage("collageMon2"));
  std::string title = "Someone else " + std::to_string(getpid());
  char* argv[] = {const_cast<char*>("/usr/bin/xmessage"), const_cast<char*>("-title"), title.data(),
                  const_cast<char*>("elsewhere"), nullptr};
  pid_t other = 0;
  ASSERT_EQ(posix_spawn(&other, argv[0], nullptr, nullptr, argv, environ), 0);
  // Waits for the window to appear, then gives it the focus.
  EXPECT_EQ(xdotool({"search", "--sync", "--name", "^" + title + "$", "windowactivate", "--sync"}), 0);
  pump_events(100ms);
  EXPECT_TRUE(window->viewerWindow) << "closed before Escape was pressed";
  {
    EscapeHeld held;
    EXPECT_TRUE(pump_until([&] { return !window->viewerWindow; }, 10s));
  }
  kill(other, SIGTERM);
  waitpid(other, nullptr, 0);
  window->Hide();
}

}  // namespace
}  // namespace vexilo::test
