#include "core/image_search.h"

#include <memory>
#include <thread>

#include "core/site_hosts.h"
#include "core/web_text.h"

namespace vexilo {

std::string google_keyword_temp(const std::string& keyword) {
  std::string cleaned;
  cleaned.reserve(keyword.size());
  for (char c : keyword) {
    switch (c) {
      case ' ':
        cleaned += '+';
        break;
      case '.':
      case ',':
      case '/':
      case ';':
      case '@':
        break;
      default:
        cleaned += c;
    }
  }
  return cleaned;
}

std::string google_result_page_address(const std::string& keyword_temp, int offset) {
  return "http://" + std::string(google_images_host) + "/images?q=" + escape_non_ascii(keyword_temp) +
         "+filetype:jpg&imgsz=" + google_image_size + "&svnum=10&hl=en&lr=&safe=" + google_safe_mode +
         "&start=" + std::to_string(offset) + "&sa=N&ndsp=40";
}

void query_google(Core& core, const std::string& keyword) {
  core.stop_google_search.set(false);
  core.stop_viewer_thread.set(false);
  auto search = std::make_unique<googleDownloader>(core, keyword, google_keyword_temp(keyword));
  std::thread([search = std::move(search)] { search->main(); }).detach();
}

googleDownloader::googleDownloader(Core& core, std::string keyword, std::string keyword_temp)
    : core_(core),
      keyword_(std::move(keyword)),
      keyword_temp_(std::move(keyword_temp)),
      run_(core.search_runs.begin()) {}

void googleDownloader::main() {
  for (int offset = 1; offset < google_limit; offset += google_page_step) {
    if (stop_asked()) return;
    message_write(core_,
                  "Requesting result " + std::to_string(offset) + " through " +
                      std::to_string(offset + google_page_step - 1) + " from Google Images for keyword " + keyword_,
                  MessageLocation::msg_dl);
    const std::string address = google_result_page_address(keyword_temp_, offset);
    std::string page;
    try {
      page = core_.http.fetch(address, {google_user_agent_header});
    } catch (...) {
      return;  // the first failed request ends the search, without a word
    }
    // Queued as they are found, so that no page's matches are ever all held at once. The token
    // is read before every one: after a stop command nothing more of the page is queued, since
    // the queue it cleared belongs to the next search or session. A stopped run reports no drops.
    std::size_t dropped = 0;
    for_each_jpg_address(page, [&](std::string_view picture) {
      if (run_->stopped()) return false;
      if (!core_.download_these_arr.append(DownloadRequest{std::string(picture), std::nullopt})) ++dropped;
      return true;
    });
    if (run_->stopped()) return;
    if (dropped != 0) print_dropped_downloads(dropped, address);
  }
}

}  // namespace vexilo
