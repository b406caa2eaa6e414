/*
 * Carries out the button and menu commands on the shared Core: stopping work through kill_thread,
 * resetting through initialize, starting a new session, emptying the queues, and showing folders
 * or the About box. The commands that pause take a Wait, so a test can replace the sleep.
 * new_session builds on button_restart, so it stops the work and empties the download queue before
 * it switches to the new session name.
 */
#include "core/session_commands.h"

#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "core/folder_adder.h"
#include "core/main_window.h"
#include "core/maker_contact.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace vexilo {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

void wait_for_real(milliseconds duration) { std::this_thread::sleep_for(duration); }

void button_stop(Core& core, const Wait& wait) {
  kill_thread(core);
  wait(milliseconds(2000));
}

void button_restart(Core& core) {
  kill_thread(core);
  core.download_these_arr.clear();
  initialize(core);
}

void new_session(Core& core, const Wait& wait) {
  button_restart(core);
  const std::string name = new_session_name();
  core.session_name.set(name);
  const std::string folder = platform::join_native(platform::join_native(core.settings.temp_dir, name), "");
  std::error_code ignored;
  fs::create_directory(folder, ignored);  // present already, or impossible: the listing decides
  wait(milliseconds(500));

  // What a download under way has put into the new folder since the name changed goes.
  std::vector<std::string> entries;
  std::error_code ec;
  // The error_code forms keep a missing or unreadable folder from throwing; a failure part way
  // through the listing ends the loop with ec set.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path().filename().string());
  if (ec) return;  // no folder to empty: the canvas stays too
  // All names are gathered before any delete, so deleting never runs while the directory is still
  // being iterated.
  for (const std::string& entry : entries) platform::delete_file(folder + entry);
  core.collage.drop();
}

void clear_download_queue(Core& core) {
  core.download_these_arr.clear();
  message_write(core, "Cleared download queue.", MessageLocation::msg_dl);
}

void clear_collage_queue(Core& core) { core.collage_pics_arr.clear(); }

std::string absolute_folder(const std::string& folder) {
  std::string path = fs::absolute(fs::path(folder)).lexically_normal().string();
  while (path.size() > 1 && path.back() == platform::native_separator) path.pop_back();
  return path;
}

void open_folder(Core& core, const std::string& folder) {
  try {
    core.desktop->show_folder(absolute_folder(folder));
  } catch (...) {
    // Also catches filesystem errors that absolute_folder may throw, not only failures of
    // show_folder.
    print_line("whoops");
  }
}

std::string about_text() {
  return std::string("     Oh, ok, email ") + maker_email + "      \n" + "     or visit " + maker_web_page + ".\n" +
         "     Not that either are likely to help you much.        ";
}

void help_about(Core& core) { core.view.message_box(about_caption, about_text()); }

void button_prev() { print_line("prev!"); }

void test1(Core& core) { core.download_these_arr.clear(); }

void test3(Core& core) { add_directory_to_collage(core, test_collage_dir); }

}  // namespace vexilo
