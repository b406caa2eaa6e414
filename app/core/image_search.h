// The image search: up to ten result pages of the image-search host for one keyword; every
// JPEG address on them becomes a download request without referrer.
#pragma once

#include <memory>
#include <string>

#include "core/core.h"

namespace vexilo {

inline constexpr const char* google_safe_mode = "off";
inline constexpr const char* google_image_size = "";
// Result offsets run 1, 21, ... below this limit.
inline constexpr int google_limit = 200;
inline constexpr int google_page_step = 20;
// Sent in place of the HTTP client's own agent, on the image-search requests only.
inline constexpr const char* google_user_agent_header = "User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT)";

// The keyword with blanks as "+" and ".", ",", "/", ";" and "@" removed.
std::string google_keyword_temp(const std::string& keyword);

// The address of the result page at offset for a cleaned keyword.
std::string google_result_page_address(const std::string& keyword_temp, int offset);

// Clears the stop flags of the image search and the slideshow and starts the search thread
// (detached); returns at once.
void query_google(Core& core, const std::string& keyword);

// The search thread's body: keyword as typed (for the messages) and cleaned (for the requests).
class googleDownloader {
 public:
  googleDownloader(Core& core, std::string keyword, std::string keyword_temp);
  void main();

 private:
  // The flag, or this run's own token, which kill_thread stops for good.
  bool stop_asked() const { return core_.stop_google_search.yes() || run_->stopped(); }

  Core& core_;
  std::string keyword_, keyword_temp_;
  std::shared_ptr<StopToken> run_;
};

}  // namespace vexilo
