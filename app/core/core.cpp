/*
 * Builds the shared state and its small helpers: a random source locked for use by every thread,
 * the session name, progress messages, scaled worker waits, and the stop command that reaches
 * every search.
 */
#include "core/core.h"

#include <thread>

#include "platform/console.h"
#include "platform/platform.h"

namespace vexilo {

Core::Core(View& v, platform::Desktop& d)
    : view(v), desktop(&d), session_name(new_session_name()), random_(std::random_device{}()) {}

int Core::random_int(int lo, int hi) {
  // One generator serves all threads, so each draw and each reseed happens under the lock.
  std::lock_guard lock(random_mutex_);
  return std::uniform_int_distribution<int>(lo, hi)(random_);
}

void Core::seed_random(unsigned seed) {
  std::lock_guard lock(random_mutex_);
  random_.seed(seed);
}

std::string new_session_name() { return platform::local_time("%Y-%m-%d__%H-%M-%S"); }

void message_write(Core& core, const std::string& message, MessageLocation) {
  core.text_area_message.prepend(message);
  core.view.show_messages(core.text_area_message);
}

void worker_wait(const Core& core, std::chrono::milliseconds normal) {
  // Scaling in microseconds keeps short waits from becoming zero: 1 ms at 50 percent sleeps 500
  // µs.
  const std::chrono::microseconds scaled = normal;
  std::this_thread::sleep_for(scaled * core.settings.worker_wait_percent.load() / 100);
}

void print_dropped_downloads(std::size_t count, const std::string& page_address) {
  print_line("Download queue full: dropped " + std::to_string(count) + " of the picture addresses of " + page_address);
}

void kill_thread(Core& core) {
  core.stop_craigslist_search.set(true);
  core.stop_google_search.set(true);
  core.stop_viewer_thread.set(true);
  // Tokens are stopped along with the flags, because a newly started search clears the flags but
  // never a running search's own token.
  core.search_runs.stop_all();
}

}  // namespace vexilo
