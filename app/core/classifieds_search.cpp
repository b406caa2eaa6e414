/*
 * Turns the search form into a background walk over the classifieds site's result pages.
 * craigslist_go checks and resolves the form, and query_craigslist reports the search and hands a
 * craigslistDownloader to a detached thread. Its main requests one result page per step, follows
 * each ad link and queues every picture address with its ad page as referrer. The stop flag and
 * the run's own token are read between pages, ads and pictures, so a stop command ends the walk at
 * the next check. Progress goes to the message log, and failures become printed lines rather than
 * exceptions.
 */
#include "core/classifieds_search.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <memory>
#include <thread>

#include "core/craigslist_tables.h"
#include "core/main_window.h"
#include "core/site_hosts.h"
#include "core/web_text.h"
#include "platform/console.h"
#include "platform/failure.h"

namespace vexilo {
namespace {

// Each search resumes after the inserted text, so a replacement that contains from is not replaced
// again; " " to "%20" turns "red car" into "red%20car".
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string section_name(const std::string& section_code) {
  // Only section codes of the table arrive here; an unknown one is shown as itself.
  return dictionary_key_from_value(craigslist_categories_dict(), section_code).value_or(section_code);
}

// Gives none for a name missing from the table, so callers can print a line instead of throwing as
// at() would.
std::optional<std::string> code_of(const CodeTable& table, const std::string& name) {
  auto it = table.find(name);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

// A choice item written in decimal; none when it is not a whole number that fits.
std::optional<int> parse_decimal(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  // "12" gives 12; "12a" stops early and "" is empty, so both give none; a number beyond int makes
  // from_chars report out of range, so it gives none too.
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::string craigslist_result_page_address(const std::string& city_code, const std::string& section_code,
                                           const std::string& keyword, long long offset) {
  return "http://" + craigslist_city_host(city_code) + "/search/" + section_code +
         "?hasPic=1&query=" + escape_non_ascii(keyword) + "&s=" + std::to_string(offset);
}

bool craigslist_go(Core& core, const CraigslistForm& form) {
  // The window switches before any check, so a form that fails still leaves the viewer shown.
  craigslist_visible(core, false);
  image_viewer_visible(core, true);

  const CodeTable& sections = craigslist_categories_dict();
  std::string section_code;
  if (!form.section) {
    // Without a selected section, a random display name is drawn; random_int includes both ends,
    // so the index runs from 0 to size - 1.
    std::vector<std::string> names = display_names(sections);
    section_code = sections.at(names[std::size_t(core.random_int(0, int(names.size()) - 1))]);
  } else if (auto code = code_of(sections, *form.section)) {
    section_code = *code;
  } else {
    print_line("Cannot search Craigslist: there is no section \"" + *form.section + "\"");
    return false;
  }

  std::optional<std::string> city_code = form.city ? code_of(craigslist_cities_dict(), *form.city) : std::nullopt;
  if (!city_code) {
    print_line("Cannot search Craigslist: no city is selected");
    return false;
  }

  std::string keywords = form.keywords;
  // The filter text is added only for the listed section codes: "cas" with keywords "red" searches
  // for "red w4m", while "jjj" keeps "red".
  if (form.penis_filter && std::find(craigslist_filter_sections.begin(), craigslist_filter_sections.end(),
                                     section_code) != craigslist_filter_sections.end()) {
    print_line("checked!");
    keywords += craigslist_filter_text;
  }

  std::optional<int> start = form.start ? parse_decimal(*form.start) : std::nullopt;
  if (!start) {
    print_line(form.start ? "Cannot search Craigslist: the start \"" + *form.start + "\" is not a whole number"
                          : "Cannot search Craigslist: no start is selected");
    return false;
  }
  std::optional<int> limit;
  // The "no limit" item becomes 0, which main reads as no limit; every other item must parse as a
  // whole number.
  if (form.limit == "no limit")
    limit = 0;
  else if (form.limit)
    limit = parse_decimal(*form.limit);
  if (!limit) {
    print_line(form.limit ? "Cannot search Craigslist: the number of ads \"" + *form.limit + "\" is not a whole number"
                          : "Cannot search Craigslist: no number of ads is selected");
    return false;
  }

  query_craigslist(core, section_code, *city_code, keywords, *start, *limit);
  return true;
}

void query_craigslist(Core& core, const std::string& section_code, const std::string& city_code,
                      const std::string& keyword, int start, int limit) {
  // Both flags are cleared before the thread starts, so a previous stop command does not end the
  // new search at its first check.
  core.stop_viewer_thread.set(false);
  message_write(core, "Querying Craigslist...", MessageLocation::msg_dl);
  core.stop_craigslist_search.set(false);
  std::string encoded = replace_all(keyword, " ", "%20");
  std::string shown = encoded.empty() ? "*" : encoded;
  message_write(core, "Will search for \"" + shown + "\" in Craigslist section " + section_name(section_code),
                MessageLocation::msg_dl);

  static std::atomic<int> searches_started{0};
  // The atomic counter gives each search its own number even when two searches start at once.
  std::string thread_name = "craigslistDownloader-" + std::to_string(++searches_started);
  auto search = std::make_unique<craigslistDownloader>(core, section_code, city_code, encoded, start, limit);
  // The thread owns the downloader through the moved pointer, so it lives until main returns;
  // nothing joins the thread.
  std::thread([search = std::move(search)] { search->main(); }).detach();
  print_line(thread_name);
}

craigslistDownloader::craigslistDownloader(Core& core, std::string section_code, std::string city_code,
                                           std::string keyword, int start, int limit)
    : core_(core),
      section_code_(std::move(section_code)),
      city_code_(std::move(city_code)),
      keyword_(std::move(keyword)),
      start_(start),
      limit_(limit),
      run_(core.search_runs.begin()) {}

void craigslistDownloader::main() {
  // In 64 bits, so that no start and limit can overflow the end or the offsets.
  const long long start = start_;
  // With start 0 and limit 250, end is 249 and pages are requested at offsets 0, 100 and 200;
  // without a limit offsets run up to 29900.
  const long long end = limit_ == 0 ? craigslist_end_without_limit : start + limit_ - 1;
  const std::string name = section_name(section_code_);

  for (long long offset = start; offset < end; offset += craigslist_page_step) {
    if (stop_asked()) return;

    // Counts from 1 within this search: offset 200 from start 0 announces ads 201 through 300,
    // always a full step wide.
    long long first = offset - start + 1;
    message_write(core_,
                  "Requesting ads " + std::to_string(first) + " through " +
                      std::to_string(first + craigslist_page_step - 1) + " from " + name + "...",
                  MessageLocation::msg_dl);

    print_line("starting");
    std::string page;
    try {
      page = core_.http.fetch(craigslist_result_page_address(city_code_, section_code_, keyword_, offset));
      print_line("finishing");
    } catch (...) {
      print_line("internet error");
      page.clear();
    }

    std::vector<std::string> links = ad_links(page);
    page = std::string();  // a result page can be large; only its links are needed from here on
    if (links.empty()) {
      print_line("breaking b/c I didn't find any results!");
      return;
    }
    if (stop_asked()) {
      print_line("Terminating search");
      return;
    }

    print_line("Starting jpeg hunt");
    for (const std::string& link : links) {
      // Quotes are stripped from the link before it is joined to the main host.
      std::string address = "http://" + std::string(craigslist_main_host) + replace_all(link, "\"", "");
      // Checked before each ad's fetch, so a stop command costs at most the ad being read.
      if (stop_asked()) break;
      try {
        std::size_t dropped = 0;
        auto pairs = download_all_pics_from_page(core_, address, &dropped);
        // The token is read before every picture: after a stop command nothing more of the ad
        // is queued, since the queue it cleared belongs to the next search or session.
        for (auto& [picture, referrer] : pairs) {
          // This break leaves only the ad; the next check leaves the ad loop, and the page loop
          // then returns at its own stop check.
          if (run_->stopped()) break;
          // A refused append, when the queue is full, adds to the count of addresses the page scan
          // already left out.
          if (!core_.download_these_arr.append(DownloadRequest{std::move(picture), std::move(referrer)})) ++dropped;
        }
        if (run_->stopped()) break;
        if (dropped != 0) print_dropped_downloads(dropped, address);
      } catch (...) {
        print_line("error running download_pics_from_page");
      }
    }
  }
}

std::vector<std::pair<std::string, std::string>> download_all_pics_from_page(Core& core,
                                                                             const std::string& page_address,
                                                                             std::size_t* dropped) {
  std::string page;
  try {
    page = core.http.fetch(page_address);
  } catch (...) {
    // A page that cannot be fetched gives an empty list after its detail is printed.
    print_line("Error1 in download_all_pics_from_page");
    print_line("debug data1: " + current_failure_detail());
    return {};
  }
  try {
    // No more than the download queue has room for: every pair holds the page address again.
    ListRoom room = core.download_these_arr.room();
    std::size_t left_out = 0;
    std::vector<std::pair<std::string, std::string>> pairs;
    // The ".jpg" scan runs over the whole page before the ".jpeg" scan, which fixes the order of
    // the pairs.
    for (auto* find : {&for_each_jpg_address, &for_each_jpeg_address}) {
      (*find)(page, [&](std::string_view picture) {
        const std::size_t bytes = picture.size() + page_address.size();
        if (!room.fits(bytes)) {
          ++left_out;
          // Scanning goes on after the room runs out, so every address that does not fit is
          // counted.
          return true;
        }
        room.take(bytes);
        pairs.emplace_back(std::string(picture), page_address);
        return true;
      });
    }
    // The count is written only when the caller asked for it; a null pointer skips it.
    if (dropped) *dropped = left_out;
    return pairs;
  } catch (...) {
    print_line("Error2 in download_all_pics_from_page");
    print_line("debug data2: " + current_failure_detail());
    return {};
  }
}

}  // namespace vexilo
