// The commands that stop the work under way, bring back the search form, begin a new session,
// empty the queues, show the program's folders and the About box, and the developer commands.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "core/core.h"

namespace vexilo {

// A wait of the GUI thread; tests pass their own to see it or to act inside it.
using Wait = std::function<void(std::chrono::milliseconds)>;
void wait_for_real(std::chrono::milliseconds duration);

// The three stop flags to "yes", then 2 s for running searches to see them.
void button_stop(Core& core, const Wait& wait = wait_for_real);
// The stop flags, the download queue emptied, and the start layout back.
void button_restart(Core& core);
// What button_restart does, then a new session name with its folder, 0.5 s, the folder
// emptied of what a download under way put there, and the canvas dropped.
void new_session(Core& core, const Wait& wait = wait_for_real);
// The download queue emptied, with "Cleared download queue.".
void clear_download_queue(Core& core);
// The collage queue emptied, without a word.
void clear_collage_queue(Core& core);

// The absolute form of a program folder as the file manager is given it: no trailing slash.
std::string absolute_folder(const std::string& folder);
// Shows the folder, relative to the program folder, in the file manager without waiting; any
// failure prints "whoops".
void open_folder(Core& core, const std::string& folder);

// The About box: its caption and its three lines.
inline constexpr char about_caption[] = "AAARRRGGGHHHH!";
std::string about_text();
void help_about(Core& core);

// The folder of pictures that the developer command test3 adds to the collage queue: the
// arrow pictures, which every program folder holds.
inline const std::string test_collage_dir = "assets";
void button_prev();
void test1(Core& core);
void test3(Core& core);

}  // namespace vexilo
