// The program-wide state through which the main window and the worker threads cooperate,
// and the seams to the windows and the desktop. Every worker and command takes it as its
// first argument, so none of them needs the main window itself.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include "core/collage_canvas.h"
#include "core/message_log.h"
#include "core/records.h"
#include "core/search_runs.h"
#include "core/settings.h"
#include "core/shared_list.h"
#include "core/view.h"
#include "core/yes_no.h"
#include "net/http_client.h"
#include "platform/desktop.h"
#include "platform/size_limits.h"

namespace vexilo {

class Core {
 public:
  Core(View& view, platform::Desktop& desktop);
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  View& view;
  platform::Desktop* desktop;  // replaceable, so tests can record what is opened
  net::HttpClient http;
  Settings settings;

  // The two queues are bounded, so that no page, however large or full of addresses, and no
  // folder, however full of files, can take all memory; what comes beyond the bound is dropped
  // with a printed line. A real search stays far below it: an image search queues its ten
  // result pages' addresses, a few thousand at most, and a classifieds search at most the
  // pictures of 30,000 ads, a few each, while the downloader takes one out every fraction of a
  // second meanwhile. Full, each queue costs about 60 MB.
  SharedList<DownloadRequest> download_these_arr{
      ListRoom{limits::max_queued_downloads, limits::max_queued_download_bytes}};
  SharedList<PictureRecord> all_images_arr;
  SharedList<std::string> collage_pics_arr{
      ListRoom{limits::max_queued_collage_pictures, limits::max_queued_collage_bytes}};

  YesNo stop_craigslist_search;
  YesNo stop_google_search;
  YesNo stop_viewer_thread;
  // The stop tokens of the searches under way, which kill_thread stops along with the flags.
  SearchRuns search_runs;

  // Local start time "%Y-%m-%d__%H-%M-%S"; renewed by a new session.
  Shared<std::string> session_name;
  std::atomic<long long> collage_counter{0};
  // The collage canvas with its start_time: absent until a paste makes it; newSession drops it.
  CollageSlot collage;
  Shared<std::string> previous_pic;
  Shared<std::optional<std::string>> pic_url;
  MessageLog text_area_message;

  // A whole number drawn uniformly from lo to hi, both included; safe from any thread.
  int random_int(int lo, int hi);
  void seed_random(unsigned seed);

 private:
  std::mutex random_mutex_;
  std::mt19937 random_;
};

// The session name for the local time now.
std::string new_session_name();

enum class MessageLocation { msg_dl, msg_collage };

// The one way progress reaches the user: the message goes in front of the log, msgDL gets the
// whole log (shown or not) and the status bar the message alone.
void message_write(Core& core, const std::string& message, MessageLocation location);

// One of a worker's fixed waits: normal long, scaled by the worker_wait_percent setting.
void worker_wait(const Core& core, std::chrono::milliseconds normal);

// The line printed for the picture addresses of one page that a full download queue dropped.
void print_dropped_downloads(std::size_t count, const std::string& page_address);

// Sets the three stop flags to "yes" and stops every search under way; waits for nothing.
void kill_thread(Core& core);

}  // namespace vexilo
