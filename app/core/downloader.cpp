#include "core/downloader.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/picture_tagging.h"
#include "core/session_counter.h"
#include "imaging/picture.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/platform.h"

namespace vexilo {

void downloaderThread::main() {
  for (;;) {
    pass();
    worker_wait(core_, std::chrono::milliseconds(20));
  }
}

DownloadRequest downloaderThread::choose_request() {
  if (!core_.settings.download_queue_randomize.yes()) return core_.download_these_arr.at(0);
  std::size_t length = core_.download_these_arr.size();
  // Emptied since the check: the same outcome as a chosen entry that is gone.
  if (length == 0) throw index_error("empty range for a random choice");
  return core_.download_these_arr.at(std::size_t(core_.random_int(0, int(length) - 1)));
}

void downloaderThread::pass() {
  Core& core = core_;
  if (core.download_these_arr.empty()) return;
  if (in_gap) in_gap(Gap::after_length_check);
  // No failure stops the worker: each ends at most the current pass.
  try {
    DownloadRequest request = choose_request();
    if (in_gap) in_gap(Gap::after_choice);
    const std::string& url = request.url;
    const std::string referrer = request.referrer.value_or(url);
    core.download_these_arr.remove(request);
    worker_wait(core_, std::chrono::milliseconds(100));

    const std::string session = core.session_name.get();
    // A download that was under way when a new session emptied its folder leaves a picture
    // behind a counter that starts again: never write over it.
    std::string path;
    std::error_code ec;
    do {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%010d", counter_increment(core, session));
      path =
          platform::join_native(platform::join_native(core.settings.temp_dir, session), std::string(digits) + ".jpg");
    } while (std::filesystem::exists(path, ec));

    try {
      core.http.download_to_file(url, path);
    } catch (...) {
      print_line("Error downloading2: " + current_failure_detail() + " Continuing...\n");
    }

    // Only pictures go on; anything else stays in the folder under its number.
    if (!imaging::open_picture(path)) return;
    core.all_images_arr.append(PictureRecord{path, referrer});
    process_image(core, path);
    add_jpg_comment(core, path, referrer);
    if (!core.collage_pics_arr.append(path)) print_line("Collage queue full: dropped " + path);
  } catch (...) {
    print_line("main collage thread error, continuing");
  }
}

}  // namespace vexilo
