// The classifieds search: the form's choices become a walk over the site's result pages, every
// ad on them is followed, and each picture address in an ad becomes a download request whose
// referrer is the ad page.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"

namespace vexilo {

// Result pages are requested this many ads apart; each progress message spans as many ads.
inline constexpr int craigslist_page_step = 100;
// Without a limit no offset at or above this one is requested.
inline constexpr long long craigslist_end_without_limit = 30000;
// Sections in which the filter check box adds its text to the keywords.
inline const std::vector<std::string> craigslist_filter_sections = {"cas", "m4m", "msr", "ers", "ppp"};
inline constexpr const char* craigslist_filter_text = " w4m";

// The search form as the window shows it when the command arrives.
struct CraigslistForm {
  std::optional<std::string> section;  // the selected display name; none without a selection
  std::optional<std::string> city;
  std::string keywords;  // exactly as typed
  bool penis_filter = false;
  std::optional<std::string> start;  // the selected item of each choice
  std::optional<std::string> limit;
};

// Everything the search command does after reading the form: switches the window to the
// viewer, settles section, city, keywords, start and limit and starts the search. False, with
// a printed line, when the form names no usable start, limit, section or city.
bool craigslist_go(Core& core, const CraigslistForm& form);

// Reports the search, clears the stop flags of the search and the slideshow and starts the
// search thread (detached); returns at once.
void query_craigslist(Core& core, const std::string& section_code, const std::string& city_code,
                      const std::string& keyword, int start, int limit);

// The search thread's body: keyword already encoded (blanks as "%20"), limit 0 for none.
class craigslistDownloader {
 public:
  craigslistDownloader(Core& core, std::string section_code, std::string city_code, std::string keyword, int start,
                       int limit);
  void main();

 private:
  // The flag, or this run's own token, which kill_thread stops for good.
  bool stop_asked() const { return core_.stop_craigslist_search.yes() || run_->stopped(); }

  Core& core_;
  std::string section_code_, city_code_, keyword_;
  int start_, limit_;
  std::shared_ptr<StopToken> run_;
};

// The picture addresses of one ad page, ".jpg" ones before ".jpeg" ones, each paired with the
// page address. Never fails: a failure prints its lines and gives an empty list. No more pairs
// than the download queue has room for are kept; how many were left out goes to dropped.
std::vector<std::pair<std::string, std::string>> download_all_pics_from_page(Core& core,
                                                                             const std::string& page_address,
                                                                             std::size_t* dropped = nullptr);

// The address of one result page.
std::string craigslist_result_page_address(const std::string& city_code, const std::string& section_code,
                                           const std::string& keyword, long long offset);

}  // namespace vexilo
