#include "gui_app.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/platform.h"
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vexilo::test {
namespace {

class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

wxGUIEventLoop* event_loop() {
  static wxGUIEventLoop* loop = [] {
    auto* l = new wxGUIEventLoop;
    wxEventLoopBase::SetActive(l);
    return l;
  }();
  return loop;
}

}  // namespace

void pump_events(std::chrono::milliseconds duration) {
  pump_until([] { return false; }, duration);
}

bool pump_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  wxGUIEventLoop* loop = event_loop();
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    while (loop->Pending()) loop->Dispatch();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();  // deletes the windows that were destroyed, as the program's loop does
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::filesystem::path built_program_folder() {
  const char* dir = std::getenv("VEXILO_PROGRAM_DIR");
  if (dir) return dir;
  // Run by hand: test programs live in <build>/tests, the program folder in <build>/vexilo.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "vexilo";
}

void copy_program_files(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  fs::path from = built_program_folder();
  for (const char* xrc : {"main.xrc", "collage.xrc"})
    fs::copy_file(from / xrc, folder / xrc, fs::copy_options::overwrite_existing);
  fs::copy(from / "assets", folder / "assets",
           fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing);
}

}  // namespace vexilo::test

// Worker threads started by the windows are never joined, so the program ends with _Exit.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vexilo::platform::init_display_threads();  // as the program does, for the Escape watch
  wxApp::SetInstance(new vexilo::test::TestApp);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "cannot start wx: is there a display?\n");
    return 2;
  }
  wxTheApp->CallOnInit();
  delete wxLog::SetActiveTarget(new wxLogStderr);  // no log window waiting for a click
  wxInitAllImageHandlers();
  int rc = RUN_ALL_TESTS();
  std::fflush(stdout);
  std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
  // _Exit skips the leak check that would run at exit; run it here (it ends the run on a leak).
  __lsan_do_leak_check();
#endif
  std::_Exit(rc);
}
